// The estimate line of a session card: what the edited duration would bill.
// The server prices the entry when it is approved; this is only a preview.
import { formatMoney } from "../../lib/format";

export interface EstimateProject {
  name: string;
  client_name: string;
  model: string;
  /** Cents per hour, or null to fall back to the client's rate. */
  rate: number | null;
}

export interface EstimateInput {
  project: EstimateProject | null;
  /** The project's client default rate, when it has one. */
  clientRate: number | null;
  workspaceRate: number;
  roundingMinutes: number;
  /** Whole minutes; 0 when the field is empty. */
  durationMinutes: number;
  billable: boolean;
}

/** The project's rate, else its client's default rate, else the workspace's. */
export function hourlyRate(projectRate: number | null, clientRate: number | null, workspaceRate: number): number {
  return projectRate ?? clientRate ?? workspaceRate;
}

/** Seconds rounded up to the workspace's increment (none when it is 0). */
export function billedSeconds(seconds: number, roundingMinutes: number): number {
  if (roundingMinutes <= 0) return seconds;
  const step = roundingMinutes * 60;
  return Math.ceil(seconds / step) * step;
}

/** Cents for `seconds` of work at `rate` cents per hour. */
export function amountCents(seconds: number, rate: number): number {
  return Math.round((seconds * rate) / 3600);
}

function rateText(cents: number): string {
  return formatMoney(cents, cents % 100 !== 0);
}

export function estimateLine(input: EstimateInput): string {
  const { project } = input;
  const rate = hourlyRate(project?.rate ?? null, project ? input.clientRate : null, input.workspaceRate);
  const who = project ? `${project.client_name} / ${project.name}` : "Choose a project to save time";
  const head = `${who} · ${rateText(rate)}/hour · USD · `;
  if (project && input.billable && project.model === "hourly") {
    const seconds = billedSeconds(input.durationMinutes * 60, input.roundingMinutes);
    const rounding = input.roundingMinutes > 0 ? String(input.roundingMinutes) : "no";
    return `${head}${formatMoney(amountCents(seconds, rate), true)} estimated (${rounding} minute rounding)`;
  }
  return `${head}${project?.model ?? "unassigned"} billing treatment`;
}
