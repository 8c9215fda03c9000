export const DEFINITIONS: readonly (readonly [term: string, definition: string])[] = [
  [
    "Collected service value per hour",
    "Net collected service amount attributed to completed work ÷ all project hours, including non-billable effort. Project lifetime scope. Taxes excluded.",
  ],
  [
    "Projected fixed-price hourly rate",
    "Agreed net project fee ÷ estimated total hours at completion. This is a projection, not cash or realized revenue.",
  ],
  ["Underquote amount", "max(0, target hourly rate × actual total project hours − agreed net fee)."],
  [
    "Estimated contribution",
    "Applicable collected net service amount − estimated labor cost − known attributable processing fees. Unknown costs are not invented.",
  ],
  [
    "Time utilization",
    "Billable tracked seconds ÷ all tracked seconds in the selected period. Intervals are clipped to the period and split at local midnights, including DST.",
  ],
  [
    "Capacity utilization",
    "Billable tracked seconds ÷ your weekly capacity for the days of the selected period. It measures billable time against what you planned to work, not against time tracked.",
  ],
  [
    "Prepaid utilization",
    "Funded purchase value is analytically allocated as hours are consumed. Consumption never creates a second cash receipt.",
  ],
  [
    "Rounding",
    "Default: none. If enabled, each entry rounds up to the selected increment. Each source amount rounds half-up to the nearest cent, then grouped line amounts are added exactly.",
  ],
];
