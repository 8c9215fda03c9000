import { useState } from "react";
import { ProjectTable } from "../../components/projects/ProjectTable";
import { Button } from "../../components/ui/Button";
import { EmptyState } from "../../components/ui/EmptyState";
import { PageHeading } from "../../components/ui/Headings";
import { navigate } from "../../lib/navigation";
import { useWorkspace } from "../../lib/workspace-context";
import { ProjectDialog } from "./ProjectDialog";
import ProjectDetail from "./ProjectDetail";
import { Tabs } from "../../components/ui/Tabs";

const TABS = [
  { id: "active", label: "Active" },
  { id: "completed", label: "Completed" },
  { id: "archived", label: "Archived" },
  { id: "all", label: "All" },
] as const;
type ProjectTab = (typeof TABS)[number]["id"];

/** "/projects" lists projects by status; "/projects/{id}" shows one project. */
export default function Projects({ id }: { id?: string | undefined }) {
  if (id !== undefined) return <ProjectDetail id={id} />;
  return <ProjectList />;
}

function ProjectList() {
  const { snapshot } = useWorkspace();
  const [tab, setTab] = useState<ProjectTab>("active");
  const [creating, setCreating] = useState(false);
  const shown = snapshot.projects.filter((project) => tab === "all" || project.status === tab);
  return (
    <div className="page projects">
      <PageHeading
        eyebrow="THE BIGGER PICTURE"
        title="Projects with purpose."
        description="Keep the work, the agreement, and the outcome in one place."
        actions={
          <Button disabled={snapshot.clients.length === 0} onClick={() => setCreating(true)}>
            New project
          </Button>
        }
      />
      {snapshot.projects.length === 0 ? (
        <EmptyState
          title="Your next project starts here"
          detail="Create a client, then choose how you’ll bill your work."
          action={<Button onClick={() => navigate("/clients")}>Create a client</Button>}
        />
      ) : (
        <>
          <Tabs
            label="Project status"
            tabs={TABS}
            selected={tab}
            onSelect={setTab}
            aside={<span className="muted small">Profitability includes all project effort</span>}
          >
            <ProjectTable projects={shown} />
          </Tabs>
        </>
      )}
      {creating ? <ProjectDialog onClose={() => setCreating(false)} /> : null}
    </div>
  );
}
