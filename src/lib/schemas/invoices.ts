// One invoice in full (the invoice screen and the client's portal) and a
// prepaid bucket's ledger.
import { z } from "zod";
import { reply } from "../reply";
import { cents, invoiceProvider, paymentOperationState, seconds, timestamp } from "./common";
import { invoiceSummarySchema } from "./workspace";

const partySnapshotSchema = z.object({ name: z.string(), email: z.string(), address: z.string() });

export const invoiceRecordSchema = invoiceSummarySchema.extend({
  provider: invoiceProvider,
  provider_url: z.string().nullable(),
  provider_pdf: z.string().nullable(),
  memo: z.string(),
  po_reference: z.string(),
  subtotal: cents,
  discount: cents,
  tax: cents,
  /** Exclusive tax in basis points: 825 is 8.25 %. */
  tax_bps: z.number().int(),
  paid_amount: cents,
  business_snapshot: partySnapshotSchema,
  client_snapshot: partySnapshotSchema,
});
export type InvoiceRecord = z.infer<typeof invoiceRecordSchema>;

export const invoiceLineSchema = z.object({
  id: z.string(),
  description: z.string(),
  service_start: timestamp,
  service_end: timestamp.nullable(),
  /** "time", or another kind whose quantity reads as one. */
  source_kind: z.string(),
  quantity_seconds: seconds,
  amount: cents,
});
export type InvoiceLine = z.infer<typeof invoiceLineSchema>;

const sourceIds = ["time_entry_id", "milestone_id", "bucket_id", "period_id"] as const;

/** What a line was built from: exactly one of the four kinds of source. */
export const invoiceSourceSchema = z
  .object({
    id: z.string(),
    description: z.string().nullable(),
    time_entry_id: z.string().nullish(),
    milestone_id: z.string().nullish(),
    bucket_id: z.string().nullish(),
    period_id: z.string().nullish(),
    actual_seconds: seconds.nullish(),
    billed_seconds: seconds.nullish(),
    rate: cents.nullish(),
  })
  .refine((source) => sourceIds.filter((key) => source[key] != null).length === 1, {
    message: "A source names exactly one time entry, milestone, bucket or period",
  });
export type InvoiceSource = z.infer<typeof invoiceSourceSchema>;

export const invoiceDetailSchema = z.object({
  invoice: invoiceRecordSchema,
  lines: z.array(invoiceLineSchema),
  sources: z.array(invoiceSourceSchema),
  timeline: z.array(z.object({ action: z.string(), created_at: timestamp })),
  /** The client's saved payment method. */
  profile: z.object({ card_suffix: z.string(), consent: z.boolean() }).nullable(),
  operations: z.array(z.object({ state: paymentOperationState })),
});
export type InvoiceDetail = z.infer<typeof invoiceDetailSchema>;
export const invoiceDetailReply = reply(invoiceDetailSchema, "this invoice", {
  lines: "this invoice's lines",
  sources: "this invoice's sources",
  timeline: "this invoice's history",
  profile: "the client's saved payment method",
  operations: "this invoice's payment operations",
});

export const ledgerRowSchema = z.object({
  id: z.string(),
  kind: z.string(),
  reason: z.string(),
  created_at: timestamp,
  /** Positive for hours granted, negative for hours used or removed. */
  seconds,
});
export type LedgerRow = z.infer<typeof ledgerRowSchema>;
export const ledgerReply = reply(z.array(ledgerRowSchema), "the bucket's ledger");

export const portalSchema = z.object({
  invoice: invoiceRecordSchema,
  lines: z.array(invoiceLineSchema),
  payments: z.array(z.object({ id: z.string(), amount: cents, received_at: timestamp, provider: z.string() })),
  savedMethod: z.object({ authorized: z.boolean(), card_suffix: z.string() }).nullable(),
});
export type Portal = z.infer<typeof portalSchema>;
export const portalReply = reply(portalSchema, "this invoice");

/** Saving or revoking a card may answer with the provider's page to finish on. */
export const consentReply = reply(z.looseObject({ url: z.string().nullish() }), "the card authorisation");
