import { statusLabel } from "../../lib/labels";

/** A status dot and a label: the given text, else the status's label, else the word. */
export function Badge({ status, label }: { status: string; label?: string }) {
  return (
    <span className={`badge status-${status.replace(/[^a-z0-9_-]/gi, "")}`}>
      <span className="badge-dot" aria-hidden="true" />
      {label ?? statusLabel(status)}
    </span>
  );
}
