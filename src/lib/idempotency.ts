import { RequestError } from "./request-error";

/** A random version-4 UUID in canonical lower-case form. */
export function newIdempotencyKey(): string {
  if (typeof crypto.randomUUID === "function") return crypto.randomUUID();
  // randomUUID exists only in secure contexts; getRandomValues everywhere.
  const bytes = crypto.getRandomValues(new Uint8Array(16));
  bytes[6] = (bytes[6]! & 0x0f) | 0x40;
  bytes[8] = (bytes[8]! & 0x3f) | 0x80;
  const hex = Array.from(bytes, (b) => b.toString(16).padStart(2, "0")).join("");
  return `${hex.slice(0, 8)}-${hex.slice(8, 12)}-${hex.slice(12, 16)}-${hex.slice(16, 20)}-${hex.slice(20)}`;
}

/**
 * Failures after which nobody knows whether the server applied the change: the
 * request or its reply was lost ("NETWORK", which is also what an unreadable
 * body becomes), the server broke ("INTERNAL", every 5xx), or the same key is
 * still being worked on ("IDEMPOTENCY_IN_FLIGHT", a 409).
 */
const OUTCOME_UNKNOWN = new Set(["NETWORK", "INTERNAL", "IDEMPOTENCY_IN_FLIGHT"]);

/**
 * Whether the next attempt must reuse this attempt's key. Only a server's
 * definitive answer (success, or any other refusal) frees it; a failure that
 * is not a request's (a form check before sending) leaves the key as it was.
 */
export function keepsKey(failure: unknown): boolean {
  return !(failure instanceof RequestError) || OUTCOME_UNKNOWN.has(failure.code);
}

/** Where one user action keeps its idempotency key between attempts. */
export interface KeyHolder {
  /** The key for an attempt to send `variables`. */
  current(variables: unknown): string;
  /** Starts a fresh key, after a definitive answer. */
  renew(): void;
}

/**
 * One key for everything a dialog or page sends until a definitive answer,
 * even when the user edits the form between attempts: if the lost attempt did
 * land, the server then refuses the edited one instead of applying both.
 */
export function memoryKeyHolder(): KeyHolder {
  let key = newIdempotencyKey();
  return {
    current: () => key,
    renew: () => {
      key = newIdempotencyKey();
    },
  };
}

/**
 * For controls that send different changes (the timer's start, pause and
 * stop): a kept key is reused only by a retry of the very same request, and
 * any other request starts afresh.
 */
export function requestKeyHolder(): KeyHolder {
  let key = newIdempotencyKey();
  let sent: string | undefined;
  return {
    current: (variables) => {
      const request = JSON.stringify(variables) ?? "";
      if (sent !== undefined && sent !== request) key = newIdempotencyKey();
      sent = request;
      return key;
    },
    renew: () => {
      key = newIdempotencyKey();
      sent = undefined;
    },
  };
}
