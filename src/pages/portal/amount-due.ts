/** What the client still owes: the total less what was paid, never below zero. */
export function amountDue(invoice: { total: number; paid_amount: number }): number {
  return Math.max(0, invoice.total - invoice.paid_amount);
}
