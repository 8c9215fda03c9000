import { useQuery, useQueryClient } from "@tanstack/react-query";
import { apiRequest } from "../../lib/api-client";
import type { LocalDevelopment } from "../../lib/local-tracking";
import { isDesktop } from "../../lib/native";
import { navigate } from "../../lib/navigation";
import { queryKeys, refreshMs } from "../../lib/query-client";
import { developmentSessionsReply } from "../../lib/schemas/development";
import { useWorkspace } from "../../lib/workspace-context";
import { Button } from "../ui/Button";
import { ErrorMessage } from "../ui/ErrorMessage";
import { SectionHeading } from "../ui/Headings";
import { activityLine, BROWSER_LINE, todayLine } from "./summary-lines";

/** Development at a glance; the local tracker's state is read from the cache only, never from a command. */
export function DevelopmentSummary() {
  const { snapshot } = useWorkspace();
  const workspaceId = snapshot.workspace.id;
  const queryClient = useQueryClient();
  const sessions = useQuery({
    queryKey: queryKeys.developmentSessions(workspaceId),
    queryFn: () => apiRequest("/api/v1/development-sessions", developmentSessionsReply),
    refetchInterval: refreshMs.developmentSessions,
  });
  const local = queryClient.getQueryData<LocalDevelopment>(queryKeys.localDevelopment(workspaceId));
  const pending = (sessions.data ?? []).filter((session) => session.status === "suggested").length;
  return (
    <section className="panel development-summary" aria-label="Development tracking summary">
      <SectionHeading title="Development activity" action={{ label: "Review suggestions", onClick: () => navigate("/development") }} />
      <p>{isDesktop ? activityLine(local) : BROWSER_LINE}</p>
      <p className="muted">
        {todayLine({
          pendingSuggestions: pending,
          daily: snapshot.metrics.daily,
          entries: snapshot.entries,
          timeZone: snapshot.workspace.timezone,
          now: new Date(),
        })}
      </p>
      <div className="button-row">
        <Button kind="secondary" onClick={() => navigate("/development")}>
          Connect repository
        </Button>
        <Button kind="ghost" onClick={() => navigate("/billing")}>
          Open invoices
        </Button>
      </div>
      <ErrorMessage error={sessions.error} />
    </section>
  );
}
