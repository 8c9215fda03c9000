// Pieces every record shares, and the enumerations the interface branches on.
import { z } from "zod";

// ---- In request bodies ---------------------------------------------------

/** Identifiers are UUIDs; seeded records need not carry a version nibble. */
export const id = z.guid();
/** Money sent to the server: whole cents of US dollars, up to a million dollars. */
export const money = z.number().int().min(0).max(100_000_000);
export const currency = z.literal("USD").default("USD");
/** Request timestamps must name their offset ("Z" or "+hh:mm"). */
export const dateTime = z.iso.datetime({ offset: true });
export const calendarDate = z.iso.date();
export const color = z.string().regex(/^#[0-9a-fA-F]{6}$/);

// ---- In replies ----------------------------------------------------------

/** Money read from the server: whole cents, signed where a figure can fall. */
export const cents = z.number().int();
/** Durations are whole seconds. */
export const seconds = z.number().int();
/** Replies carry timestamps and dates as the server wrote them. */
export const timestamp = z.string();
export const nullableCents = cents.nullable();


// ---- Enumerations --------------------------------------------------------

export const projectStatus = z.enum(["active", "completed", "archived"]);
export type ProjectStatus = z.infer<typeof projectStatus>;

export const billingModel = z.enum(["hourly", "fixed", "prepaid", "support"]);
export type BillingModel = z.infer<typeof billingModel>;

/** How an entry is billed: its project's model, or one of the two decisions. */
export const entryTreatment = z.enum(["hourly", "fixed", "prepaid", "support", "nonbillable", "overage"]);
export type EntryTreatment = z.infer<typeof entryTreatment>;

export const issuanceState = z.enum(["local", "queued", "issued", "void"]);
export type IssuanceState = z.infer<typeof issuanceState>;

export const collectionState = z.enum([
  "unpaid",
  "processing",
  "paid",
  "failed",
  "authentication_required",
  "partial",
  "refunded",
  "disputed",
  "needs_refund",
]);
export type CollectionState = z.infer<typeof collectionState>;

export const paymentOperationState = z.enum(["queued", "processing", "reconcile", "failed", "blocked"]);
export type PaymentOperationState = z.infer<typeof paymentOperationState>;

export const developmentSessionStatus = z.enum(["suggested", "approved", "discarded"]);
export type DevelopmentSessionStatus = z.infer<typeof developmentSessionStatus>;

export const suggestionStatus = z.enum(["pending", "accepted", "rejected"]);
export type SuggestionStatus = z.infer<typeof suggestionStatus>;

export const agreementStatus = z.enum(["active", "paused", "cancelled"]);
export type AgreementStatus = z.infer<typeof agreementStatus>;

export const agreementFrequency = z.enum(["monthly", "weekly"]);
export type AgreementFrequency = z.infer<typeof agreementFrequency>;

export const invoiceProvider = z.enum(["demo", "stripe_test"]);
export type InvoiceProvider = z.infer<typeof invoiceProvider>;

export const evidenceKind = z.enum([
  "file_activity",
  "branch_changed",
  "commit_detected",
  "idle",
  "interrupted",
  "simultaneous",
  "started",
  "completed",
]);
export type EvidenceKind = z.infer<typeof evidenceKind>;

export const ROUNDING_MINUTES = [0, 1, 5, 6, 10, 15, 30] as const;
