import { useMemo } from "react";
import { Field } from "../../components/ui/Field";
import type { ProjectRecord, TaskRecord } from "../../lib/schemas/workspace";

export interface ProjectChoices {
  /** The "Unassigned" choice and every active project as "{client} / {project}". */
  projectOptions: React.ReactElement[];
  tasksByProject: ReadonlyMap<string, TaskRecord[]>;
}

/** Built once per screen and shared by every form on it. */
export function useProjectChoices(projects: readonly ProjectRecord[], tasks: readonly TaskRecord[]): ProjectChoices {
  return useMemo(() => {
    const projectOptions = [
      <option key="" value="">
        Unassigned — needs review
      </option>,
      ...projects
        .filter((project) => project.status === "active")
        .map((project) => (
          <option key={project.id} value={project.id}>
            {`${project.client_name} / ${project.name}`}
          </option>
        )),
    ];
    const tasksByProject = new Map<string, TaskRecord[]>();
    for (const task of tasks) {
      const list = tasksByProject.get(task.project_id) ?? [];
      list.push(task);
      tasksByProject.set(task.project_id, list);
    }
    return { projectOptions, tasksByProject };
  }, [projects, tasks]);
}

interface ProjectTaskSelectsProps {
  choices: ProjectChoices;
  projectId: string;
  taskId: string;
  /** A new project clears the task. */
  onChange: (projectId: string, taskId: string) => void;
  projectLabel?: string;
  taskLabel?: string;
  disabled?: boolean;
}

export function ProjectTaskSelects({
  choices,
  projectId,
  taskId,
  onChange,
  projectLabel = "Project / client",
  taskLabel = "Task (optional)",
  disabled,
}: ProjectTaskSelectsProps) {
  // A completed task stays listed while it is the chosen one.
  const tasks = (choices.tasksByProject.get(projectId) ?? []).filter((task) => !task.completed_at || task.id === taskId);
  return (
    <>
      <Field label={projectLabel}>
        <select value={projectId} disabled={disabled} onChange={(event) => onChange(event.target.value, "")}>
          {choices.projectOptions}
        </select>
      </Field>
      <Field label={taskLabel}>
        <select value={taskId} disabled={disabled || !projectId} onChange={(event) => onChange(projectId, event.target.value)}>
          <option value="">No task</option>
          {tasks.map((task) => (
            <option key={task.id} value={task.id}>
              {task.title}
            </option>
          ))}
        </select>
      </Field>
    </>
  );
}
