// Billing requests: billable sources, invoice drafts, and the changes to
// milestones, hour buckets and support agreements.
import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiPost, apiRequest } from "../api-client";
import type { DraftRequest } from "../billable-sources";
import { queryKeys, refreshMs } from "../query-client";
import { acknowledgedReply, createdReply } from "../schemas/account";
import { billableSourcesReply, type BillableSource } from "../schemas/billing";
import { descriptionReply, type DescriptionReply } from "../schemas/development";
import { invoiceDetailReply, ledgerReply, type InvoiceDetail, type LedgerRow } from "../schemas/invoices";

const path = (base: string, id: string, rest = "") => `${base}/${encodeURIComponent(id)}${rest}`;

/** Where the owner downloads an invoice as a PDF. */
export function invoicePdfPath(id: string): string {
  return path("/api/v1/invoices", id, "/pdf");
}

export function useBillableSources() {
  return useQuery(
    queryOptions({
      queryKey: queryKeys.billableSources,
      queryFn: (): Promise<BillableSource[]> => apiRequest("/api/v1/billing/sources", billableSourcesReply),
      refetchInterval: refreshMs.snapshot,
    }),
  );
}

export function useInvoice(id: string) {
  return useQuery(
    queryOptions({
      queryKey: queryKeys.invoice(id),
      queryFn: (): Promise<InvoiceDetail> => apiRequest(path("/api/v1/invoices", id), invoiceDetailReply),
      refetchInterval: refreshMs.invoice,
    }),
  );
}

export function useLedger(bucketId: string) {
  return useQuery(
    queryOptions({
      queryKey: queryKeys.ledger(bucketId),
      queryFn: (): Promise<LedgerRow[]> => apiRequest(path("/api/v1/buckets", bucketId, "/ledger"), ledgerReply),
    }),
  );
}

export function createDraft(request: DraftRequest, key: string): Promise<{ id: string }> {
  return apiPost("/api/v1/invoices", createdReply, request, key);
}

export interface InvoiceRevision {
  revision: number;
  memo: string;
  dueAt: string;
  poReference: string;
  discount: number;
  taxBps: number;
  lines: { id: string; description: string }[];
}

export function reviseInvoice(id: string, revision: InvoiceRevision, key: string): Promise<InvoiceDetail> {
  return apiRequest(path("/api/v1/invoices", id), invoiceDetailReply, { method: "PATCH", data: revision, key });
}

export function markForReview(id: string, key: string): Promise<unknown> {
  return apiPost(path("/api/v1/invoices", id, "/review"), acknowledgedReply, {}, key);
}

export function voidInvoice(id: string, key: string): Promise<unknown> {
  return apiPost(path("/api/v1/invoices", id, "/void"), acknowledgedReply, {}, key);
}

export function describeEntries(entryIds: string[], useAI: boolean, key: string): Promise<DescriptionReply> {
  return apiPost("/api/v1/descriptions", descriptionReply, { entryIds, useAI, confirmedSharing: useAI }, key);
}

export function setMilestoneReady(id: string, ready: boolean, key: string): Promise<unknown> {
  return apiRequest(path("/api/v1/milestones", id), acknowledgedReply, { method: "PATCH", data: { ready }, key });
}

export function splitMilestone(id: string, split: { title: string; amount: number }, key: string): Promise<unknown> {
  return apiPost(path("/api/v1/milestones", id, "/split"), createdReply, split, key);
}

export interface NewBucket {
  projectId: string;
  name: string;
  seconds: number;
  price: number;
  expiresAt: string | null;
}

export function createBucket(bucket: NewBucket, key: string): Promise<unknown> {
  return apiPost("/api/v1/buckets", createdReply, bucket, key);
}

export function adjustBucket(id: string, adjustment: { seconds: number; reason: string }, key: string): Promise<unknown> {
  return apiPost(path("/api/v1/buckets", id, "/adjust"), acknowledgedReply, adjustment, key);
}

export interface NewAgreement {
  projectId: string;
  fee: number;
  frequency: "monthly" | "weekly";
  anchor: string;
  timezone: string;
}

export function createAgreement(agreement: NewAgreement, key: string): Promise<unknown> {
  return apiPost("/api/v1/agreements", createdReply, agreement, key);
}

/** Sent without a key, as pausing and resuming are safe to repeat. */
export function setAgreementStatus(id: string, status: "active" | "paused" | "cancelled"): Promise<unknown> {
  return apiRequest(path("/api/v1/agreements", id), acknowledgedReply, { method: "PATCH", data: { status } });
}

export function changeAgreementTerms(id: string, terms: { fee: number; endDate: string | null }, key: string): Promise<unknown> {
  return apiPost(path("/api/v1/agreements", id, "/terms"), acknowledgedReply, terms, key);
}
