import type { ReactNode } from "react";
import { ArrowUpRight } from "lucide-react";
import { navigate } from "../../lib/navigation";

interface MetricTileProps {
  label: string;
  value: ReactNode;
  sub: ReactNode;
  /** Where a click leads. */
  to: string;
  accent?: boolean;
}

/** One figure of the period, a step away from the screen that explains it. */
export function MetricTile({ label, value, sub, to, accent = false }: MetricTileProps) {
  return (
    <button type="button" className={accent ? "metric-tile accent" : "metric-tile"} onClick={() => navigate(to)}>
      <span className="metric-label">
        {label}
        <ArrowUpRight size={14} aria-hidden="true" />
      </span>
      <strong className="metric-value">{value}</strong>
      <span className="metric-sub">{sub}</span>
    </button>
  );
}
