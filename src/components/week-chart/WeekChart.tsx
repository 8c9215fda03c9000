import { axisLabels, chartDays, chartScale, type DailyTime } from "./week-chart";

interface WeekChartProps {
  from: string;
  /** Exclusive end of the period. */
  to: string;
  daily: readonly DailyTime[];
  /** Today's date in the workspace's zone; its bar is marked. */
  today: string;
}

// Drawing units; the SVG scales to its box.
const WIDTH = 320;
const HEIGHT = 150;
const AXIS = 30;
const FOOT = 18;
const TOP = 6;
const PLOT = HEIGHT - FOOT - TOP;

/** Stacked billable and non-billable time per day, drawn without a chart library. */
export function WeekChart({ from, to, daily, today }: WeekChartProps) {
  const days = chartDays(from, to, daily, today);
  const scale = chartScale(days);
  const [top, middle, bottom] = axisLabels(scale);
  const slot = (WIDTH - AXIS) / days.length;
  const barWidth = Math.max(2, Math.min(22, slot * 0.62));
  const height = (seconds: number) => (seconds / scale) * PLOT;

  return (
    <svg
      className="week-chart"
      viewBox={`0 0 ${WIDTH} ${HEIGHT}`}
      role="img"
      aria-label="Time by day, billable and non-billable"
    >
      <g className="week-chart-axis">
        {[top, middle, bottom].map((label, index) => {
          const y = TOP + (PLOT * index) / 2;
          return (
            <g key={index}>
              <line x1={AXIS} x2={WIDTH} y1={y} y2={y} />
              <text x={AXIS - 6} y={y + 3} textAnchor="end">
                {label}
              </text>
            </g>
          );
        })}
      </g>
      {days.map((day, index) => {
        const x = AXIS + slot * index + (slot - barWidth) / 2;
        const billable = height(day.billable);
        const nonbillable = height(day.nonbillable);
        const base = TOP + PLOT;
        return (
          <g key={day.date} className={day.isToday ? "week-chart-day today" : "week-chart-day"} data-date={day.date}>
            <title>{day.tooltip}</title>
            <rect className="week-chart-slot" x={AXIS + slot * index} y={TOP} width={slot} height={PLOT} />
            <rect className="week-chart-billable" x={x} y={base - billable} width={barWidth} height={billable} rx={2} />
            <rect
              className="week-chart-nonbillable"
              x={x}
              y={base - billable - nonbillable}
              width={barWidth}
              height={nonbillable}
              rx={2}
            />
            <text className="week-chart-label" x={x + barWidth / 2} y={HEIGHT - 4} textAnchor="middle">
              {day.label}
            </text>
          </g>
        );
      })}
    </svg>
  );
}

export function WeekChartLegend() {
  return (
    <p className="week-chart-legend">
      <span className="legend-swatch billable" aria-hidden="true" /> Billable
      <span className="legend-swatch nonbillable" aria-hidden="true" /> Non-billable
    </p>
  );
}
