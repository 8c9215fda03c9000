import { formatHours, formatMoney } from "../../lib/format";
import type { InvoiceSource } from "../../lib/schemas/invoices";

/** What the invoice is built on; never shown to the client. */
export function SourceTrail({ sources }: { sources: readonly InvoiceSource[] }) {
  return (
    <section className="panel" aria-labelledby="source-trail">
      <h2 id="source-trail">What this invoice is built on</h2>
      <p className="muted">This evidence is private. Clients see only the approved invoice descriptions.</p>
      <ul className="source-trail">
        {sources.map((source) => {
          const sourceId = source.time_entry_id ?? source.milestone_id ?? source.bucket_id ?? source.period_id ?? "";
          return (
            <li key={source.id}>
              <span>{source.description ?? "Agreement source"}</span>
              <small className="mono muted">{sourceId}</small>
              {source.time_entry_id ? (
                <small className="muted">
                  Actual: {formatHours(source.actual_seconds ?? 0)} · Billed: {formatHours(source.billed_seconds ?? 0)} · Rate
                  snapshot: {formatMoney(source.rate ?? 0, true)}/h
                </small>
              ) : null}
            </li>
          );
        })}
      </ul>
    </section>
  );
}
