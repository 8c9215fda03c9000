// What can be billed: the server's list of every source not yet on an
// invoice, whatever its date.
import { z } from "zod";
import { reply } from "../reply";
import { cents, seconds, timestamp } from "./common";

export const SOURCE_KINDS = ["time", "milestone", "bucket", "period"] as const;
export type SourceKind = (typeof SOURCE_KINDS)[number];

export const billableSourceSchema = z.object({
  id: z.string(),
  kind: z.enum(SOURCE_KINDS),
  client_id: z.string(),
  project_id: z.string(),
  project_name: z.string(),
  /** The work description, milestone title or bucket name; the project name for periods. */
  title: z.string(),
  amount: cents,
  started_at: timestamp.optional(),
  billed_seconds: seconds.optional(),
  purchased_seconds: seconds.optional(),
  starts_on: z.string().optional(),
  ends_on: z.string().optional(),
});
export type BillableSource = z.infer<typeof billableSourceSchema>;
export const billableSourcesReply = reply(z.array(billableSourceSchema), "the billable work");
