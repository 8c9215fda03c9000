import { Collapsible } from "../../components/ui/Collapsible";
import { DevelopmentSummary } from "../../components/development/DevelopmentSummary";
import { useLocalDevelopment } from "../../components/development/local-development";
import { PageHeading } from "../../components/ui/Headings";
import { Link } from "../../components/ui/Link";
import { isDesktop } from "../../lib/native";
import { useWorkspace } from "../../lib/workspace-context";
import { LocalSetup } from "./LocalSetup";
import { useProjectChoices } from "./ProjectTaskSelects";
import { RepositorySettingsPanel } from "./RepositorySettingsPanel";
import { SessionReview } from "./SessionReview";
import "./development.css";

/** "/development": local repositories and tracking, then the review of suggested sessions. */
export default function Development({ desktop = isDesktop }: { desktop?: boolean }) {
  const { snapshot } = useWorkspace();
  const workspaceId = snapshot.workspace.id;
  const local = useLocalDevelopment(workspaceId);
  const choices = useProjectChoices(snapshot.projects, snapshot.tasks);
  const localByServerId = new Map(
    (local?.repositories ?? []).flatMap((repository) => (repository.serverId ? [[repository.serverId, repository]] : [])),
  );

  return (
    <div className="development-screen">
      <PageHeading
        eyebrow="DEVELOPMENT ACTIVITY"
        title="Review the work. Keep the time."
        description="Local observations suggest work; you decide its duration, client and billable scope."
        actions={
          <Link className="button secondary" href="/time">
            Manual time &amp; timers
          </Link>
        }
      />
      <DevelopmentSummary desktop={desktop} />
      <Collapsible summary="Repositories & tracking setup" defaultOpen className="tracking-setup">
        <p className="muted">
          Create a client and project, connect a repository, then enable Assisted tracking. Finish a coding session or wait
          for the idle threshold, review its evidence, and approve the edited entry.
        </p>
        {desktop && local ? (
          <LocalSetup workspaceId={workspaceId} local={local} serverRepositories={snapshot.repositories} />
        ) : (
          <p className="muted">
            The web app can review shared sessions and manage mappings. Local Git observation requires the desktop app; GitHub
            OAuth is not required.
          </p>
        )}
        {snapshot.repositories.map((record) => (
          <RepositorySettingsPanel key={record.id} record={record} local={localByServerId.get(record.id)} choices={choices} />
        ))}
      </Collapsible>
      <SessionReview choices={choices} />
    </div>
  );
}
