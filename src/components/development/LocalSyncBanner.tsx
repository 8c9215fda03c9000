import "./development.css";
import { errorMessage } from "../../lib/request-error";
import { useLocalSync } from "./local-development";

/** Runs the sync loop and says when local tracking or its delivery needs attention. */
export function LocalSyncBanner({ workspaceId, desktop }: { workspaceId: string; desktop?: boolean }) {
  const sync = useLocalSync(workspaceId, desktop);
  const problem = sync.error ? errorMessage(sync.error) : sync.data?.syncError;
  if (!problem) return null;
  // The sentence adds its own full stop after the message.
  return (
    <p className="sync-banner" role="status">
      Local tracking or synchronization needs attention: {problem.replace(/\.$/, "")}. Unsynchronized activity stays on this
      device.
    </p>
  );
}
