// The one request layer: every workspace request of the interface goes through
// apiRequest, through the native proxy in the desktop and straight to the
// server (with the session cookie) in a browser.
import { callNative, isDesktop } from "./native";
import { newIdempotencyKey } from "./idempotency";
import { readReply, type Reply } from "./reply";
import { normaliseError } from "./request-error";

export type HttpMethod = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";

export interface RequestOptions {
  method?: HttpMethod;
  /** Any JSON value; absent means no body. */
  data?: unknown;
  /** Idempotency key; absent means none. */
  key?: string;
}

/** Which host the call runs in; tests pass it, the app uses the detected one. */
export interface Host {
  desktop: boolean;
}
export const detectedHost: Host = { desktop: isDesktop };

async function browserRequest(path: string, method: HttpMethod, options: RequestOptions): Promise<unknown> {
  const headers: Record<string, string> = {};
  const init: RequestInit = { method, credentials: "include", headers };
  if (options.data !== undefined) {
    headers["Content-Type"] = "application/json";
    init.body = JSON.stringify(options.data);
  }
  if (options.key !== undefined) headers["Idempotency-Key"] = options.key;
  const response = await fetch(path, init);
  // Every reply carries a JSON body; one that does not parse (an empty success
  // included) is a failure, as it is on the native path.
  const body: unknown = await response.json();
  if (!response.ok) throw body;
  return body;
}

/**
 * Sends one workspace request and reads its reply by `reply`'s schema. Every
 * failure leaves as a RequestError; a reply of the wrong shape is one too
 * ("INVALID_REPLY"), naming the data it should have held.
 */
export async function apiRequest<T>(
  path: string,
  reply: Reply<T>,
  options: RequestOptions = {},
  host: Host = detectedHost,
): Promise<T> {
  const method = options.method ?? "GET";
  let body: unknown;
  if (host.desktop) {
    body = await callNative("api_request", {
      method,
      path,
      body: options.data === undefined ? null : options.data,
      key: options.key ?? null,
    });
  } else {
    try {
      body = await browserRequest(path, method, options);
    } catch (failure) {
      throw normaliseError(failure);
    }
  }
  return readReply(reply, body);
}

/** A POST that always sends a body ({} by default) and a key (fresh by default). */
export function apiPost<T>(
  path: string,
  reply: Reply<T>,
  data: unknown = {},
  key: string = newIdempotencyKey(),
  host: Host = detectedHost,
): Promise<T> {
  return apiRequest(path, reply, { method: "POST", data, key }, host);
}

export async function openExternal(url: string, host: Host = detectedHost): Promise<void> {
  if (host.desktop) {
    await callNative("open_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}
