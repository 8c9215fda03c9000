import type { z } from "zod";
import { RequestError } from "./request-error";

/** What a reply must look like, and what the user is told it held when it does not. */
export interface Reply<T> {
  readonly schema: z.ZodType<T>;
  /** The data in the user's words, as in "The workspace sent {what} in a form…". */
  readonly what: string;
  /** Better words for some top-level fields, when the fault lies inside one of them. */
  readonly parts?: Readonly<Record<string, string>>;
}

export function reply<T>(schema: z.ZodType<T>, what: string, parts?: Readonly<Record<string, string>>): Reply<T> {
  return parts ? { schema, what, parts } : { schema, what };
}

export function unreadableReplyMessage(what: string): string {
  return `The workspace sent ${what} in a form this version cannot read.`;
}

/**
 * The reply as its schema reads it, or a RequestError "INVALID_REPLY" naming
 * the data, so a screen shows what failed instead of rendering half a record.
 */
export function readReply<T>(contract: Reply<T>, value: unknown): T {
  const parsed = contract.schema.safeParse(value);
  if (parsed.success) return parsed.data;
  const field = parsed.error.issues[0]?.path[0];
  const what = (typeof field === "string" && contract.parts?.[field]) || contract.what;
  throw new RequestError("INVALID_REPLY", unreadableReplyMessage(what), { cause: parsed.error });
}
