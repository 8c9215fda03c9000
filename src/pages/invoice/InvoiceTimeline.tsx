import { formatShortDate, formatTime } from "../../lib/format";
import type { InvoiceDetail } from "../../lib/schemas/invoices";
import { readable } from "./invoice-form";

export function InvoiceTimeline({ timeline, timeZone }: { timeline: InvoiceDetail["timeline"]; timeZone: string }) {
  return (
    <section className="panel" aria-labelledby="paper-trail">
      <h2 id="paper-trail">A clear paper trail</h2>
      <ul className="timeline">
        {timeline.map((event, index) => (
          <li key={`${event.created_at}-${index}`}>
            <span>{readable(event.action, true)}</span>
            <small className="muted">
              {formatShortDate(event.created_at, timeZone)} {formatTime(event.created_at, timeZone)}
            </small>
          </li>
        ))}
      </ul>
    </section>
  );
}
