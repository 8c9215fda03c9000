import { StaleBanner } from "../components/frame/StaleBanner";
import { TimerAnnouncer } from "../components/timer/TimerAnnouncer";
import { TimerCard } from "../components/timer/TimerCard";
import { BrandWord } from "../components/ui/Brand";
import { useWorkspace } from "../lib/workspace-context";

/** The whole content of the small timer window: no sidebar, top bar or rail. */
export default function CompactTimer() {
  const { snapshot, refreshError, refetch } = useWorkspace();
  return (
    <main className="compact-timer">
      <BrandWord />
      <h1 className="sr-only">Work timer</h1>
      {refreshError ? <StaleBanner error={refreshError} onRetry={refetch} /> : null}
      <TimerCard snapshot={snapshot} />
      <TimerAnnouncer timer={snapshot.timer} />
      <p className="fine-print">Server-synced · close this window without stopping your timer.</p>
    </main>
  );
}
