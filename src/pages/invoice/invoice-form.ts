// The edit dialog's form and the revision it sends.
import type { InvoiceRevision } from "../../lib/api/billing";
import { parseDollars } from "../../lib/format";
import type { InvoiceDetail } from "../../lib/schemas/invoices";

export interface InvoiceForm {
  lines: { id: string; description: string; amount: number }[];
  discount: string;
  taxPercent: string;
  dueDate: string;
  poReference: string;
  memo: string;
}

const dollars = (cents: number) => (cents / 100).toFixed(2);

export function formFromInvoice({ invoice, lines }: InvoiceDetail): InvoiceForm {
  return {
    lines: lines.map((line) => ({ id: line.id, description: line.description, amount: line.amount })),
    discount: dollars(invoice.discount),
    taxPercent: dollars(invoice.tax_bps),
    dueDate: (invoice.due_at ?? "").slice(0, 10),
    poReference: invoice.po_reference,
    memo: invoice.memo,
  };
}

/** The new revision, based on `revision`; a malformed amount throws the form's message. */
export function revisionFromForm(form: InvoiceForm, revision: number): InvoiceRevision {
  return {
    revision,
    memo: form.memo,
    dueAt: `${form.dueDate}T12:00:00Z`,
    poReference: form.poReference.trim(),
    discount: parseDollars(form.discount.trim()),
    // A percentage with two decimals is read like dollars: 8.25 % is 825 basis points.
    taxBps: parseDollars(form.taxPercent.trim()),
    lines: form.lines.map((line) => ({ id: line.id, description: line.description })),
  };
}

/** What is still owed: never below zero. */
export function outstanding(total: number, paid: number): number {
  return Math.max(0, total - paid);
}

/** A raw state or action as words: "authentication_required" reads "authentication required". */
export function readable(value: string, everyMark = false): string {
  return everyMark ? value.replace(/[._]/g, " ") : value.replace("_", " ");
}
