// The invoice's money actions: approval, the client's link, reconciling with
// the provider, a payment received elsewhere, and the demo's card consent.
import { apiPost } from "../api-client";
import { acknowledgedReply, linkReply } from "../schemas/account";
import { invoiceApprovalSchema } from "../schemas/requests";

const invoicePath = (id: string, action: string) => `/api/v1/invoices/${encodeURIComponent(id)}/${action}`;

export type ApprovalAction = "send" | "charge";

export interface InvoiceApproval {
  revision: number;
  action: ApprovalAction;
  /** The total the user saw when approving; a different total on the server refuses it. */
  confirmedTotal: number;
}

export function approveInvoice(id: string, approval: InvoiceApproval, key: string): Promise<unknown> {
  return apiPost(invoicePath(id, "approve"), acknowledgedReply, invoiceApprovalSchema.parse(approval), key);
}

/** A new private link for the client; it replaces any earlier one. */
export function createClientLink(id: string, key: string): Promise<{ url: string }> {
  return apiPost(invoicePath(id, "access"), linkReply, {}, key);
}

export function reconcileInvoice(id: string, key: string): Promise<unknown> {
  return apiPost(invoicePath(id, "reconcile"), acknowledgedReply, {}, key);
}

export const MIN_REFERENCE_LENGTH = 3;

export function recordExternalPayment(id: string, reference: string, key: string): Promise<unknown> {
  return apiPost(invoicePath(id, "external-payment"), acknowledgedReply, { reference }, key);
}

export function simulateCardConsent(clientId: string, key: string): Promise<unknown> {
  return apiPost(`/api/v1/demo/consent/${encodeURIComponent(clientId)}`, acknowledgedReply, {}, key);
}
