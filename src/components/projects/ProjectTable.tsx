import { Folder } from "lucide-react";
import { formatHours, formatMoney } from "../../lib/format";
import { billingModelLabels } from "../../lib/labels";
import { navigate } from "../../lib/navigation";
import { Link } from "../ui/Link";

export interface ProjectRow {
  id: string;
  name: string;
  client_name: string;
  color: string;
  model: string;
  actual_seconds: number;
  realized_rate: number | null;
  target_rate: number | null;
  eligible_value: number;
}

/** A project's mark: its colour on a faint background of the same colour. */
export function ProjectMark({ color }: { color: string }) {
  return (
    <span className="project-mark" style={{ color, background: `${color}18` }} aria-hidden="true">
      <Folder size={14} />
    </span>
  );
}

/** Projects with their agreement, effort and money; a row opens its project. */
export function ProjectTable({ projects }: { projects: readonly ProjectRow[] }) {
  return (
    <div className="table-wrap">
      <table className="project-table">
        <thead>
          <tr>
            <th scope="col">Project / client</th>
            <th scope="col">Agreement</th>
            <th scope="col" className="number">
              Time invested
            </th>
            <th scope="col" className="number">
              Collected service / hour
            </th>
            <th scope="col" className="number">
              Unbilled hourly
            </th>
          </tr>
        </thead>
        <tbody>
          {projects.map((project) => (
            <tr key={project.id} className="clickable" onClick={() => navigate(`/projects/${project.id}`)}>
              <td>
                <span className="project-cell">
                  <ProjectMark color={project.color} />
                  <span>
                    <Link href={`/projects/${project.id}`} onClick={(event) => event.stopPropagation()}>
                      {project.name}
                    </Link>
                    <small className="muted">{project.client_name}</small>
                  </span>
                </span>
              </td>
              <td data-label="Agreement">{billingModelLabels[project.model] ?? project.model}</td>
              <td className="number mono" data-label="Time invested">
                {formatHours(project.actual_seconds)}
              </td>
              <td className="number" data-label="Collected service / hour">
                <span className="mono">{project.realized_rate === null ? "—" : formatMoney(project.realized_rate)}</span>
                <small className="muted">
                  {project.target_rate === null ? "Target not set" : `${formatMoney(project.target_rate)} target`}
                </small>
              </td>
              <td className="number mono" data-label="Unbilled hourly">
                {project.eligible_value > 0 ? formatMoney(project.eligible_value) : "—"}
              </td>
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}
