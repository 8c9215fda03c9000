export const statusLabels: Readonly<Record<string, string>> = {
  draft: "Draft",
  review: "Needs approval",
  approved: "Approved",
  local: "Draft",
  queued: "Queued",
  issued: "Issued",
  paid: "Paid",
  unpaid: "Awaiting payment",
  failed: "Payment failed",
  authentication_required: "Authentication needed",
  partial: "Partially paid",
  refunded: "Refunded",
  disputed: "Needs reconciliation",
  needs_refund: "Needs refund",
  void: "Void",
  processing: "Processing",
  prepaid: "Prepaid coverage",
  nonbillable: "Non-billable",
  overage: "Overage review",
  written_off: "Written off",
};

export const billingModelLabels: Readonly<Record<string, string>> = {
  hourly: "Hourly",
  fixed: "Fixed price",
  prepaid: "Prepaid hours",
  support: "Recurring support",
};

export function statusLabel(status: string): string {
  return Object.hasOwn(statusLabels, status) ? statusLabels[status]! : status;
}
