export interface CashFigures {
  cash: number;
  refunds: number;
  fees: number;
}

/** "Follow the money": refunds and fees are shown as deductions from the cash received. */
export function cashLines({ cash, refunds, fees }: CashFigures): { label: string; cents: number }[] {
  return [
    { label: "Confirmed cash receipts", cents: cash },
    { label: "Recorded refunds", cents: 0 - refunds },
    { label: "Known processing fees", cents: 0 - fees },
    { label: "Cash after known refunds & fees", cents: cash - refunds - fees },
  ];
}
