// The one request layer: every workspace request of the interface goes through
// apiRequest, through the native proxy in the desktop and straight to the
// server (with the session cookie) in a browser.
import { callNative, isDesktop } from "./native";
import { newIdempotencyKey } from "./idempotency";
import { readReply, type Reply } from "./reply";
import { normaliseError } from "./request-error";
import { acknowledgedReply } from "./schemas/account";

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
const detectedHost: Host = { desktop: isDesktop };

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

export const MANUAL_TIME_DRAFT_KEY = "manual-time-draft";

export async function signInDemo(host: Host = detectedHost): Promise<void> {
  if (host.desktop) {
    await callNative("demo_login");
    return;
  }
  await apiPost("/api/demo/sign-in", acknowledgedReply, {}, undefined, host);
}

export async function signOut(host: Host = detectedHost): Promise<void> {
  if (host.desktop) {
    await callNative("sign_out");
  } else {
    await apiPost("/api/sign-out", acknowledgedReply, {}, undefined, host);
  }
  window.sessionStorage.removeItem(MANUAL_TIME_DRAFT_KEY);
}

export async function openExternal(url: string, host: Host = detectedHost): Promise<void> {
  if (host.desktop) {
    await callNative("open_url", { url });
    return;
  }
  window.open(url, "_blank", "noopener,noreferrer");
}

export const EXPORT_KINDS = ["time", "invoices", "lines", "payments", "adjustments", "retainers"] as const;
export type ExportKind = (typeof EXPORT_KINDS)[number];

/** Fetches a file from the server and hands it to the browser's downloads under `fileName`. */
async function browserDownload(path: string, fileName: (response: Response) => string): Promise<void> {
  try {
    const response = await fetch(path, { credentials: "include" });
    if (!response.ok) throw await response.json();
    const url = URL.createObjectURL(await response.blob());
    const anchor = document.createElement("a");
    anchor.href = url;
    anchor.download = fileName(response);
    document.body.append(anchor);
    anchor.click();
    anchor.remove();
    // Give the download a moment to pick the data up before releasing it.
    setTimeout(() => URL.revokeObjectURL(url), 10_000);
  } catch (failure) {
    throw normaliseError(failure);
  }
}

export async function exportCsv(kind: ExportKind, host: Host = detectedHost): Promise<void> {
  if (!EXPORT_KINDS.includes(kind)) throw normaliseError(`Unknown export kind: ${String(kind)}`);
  if (host.desktop) {
    await callNative("export_csv", { kind });
    return;
  }
  await browserDownload(`/api/v1/exports/${kind}`, () => `kestrum-${kind}.csv`);
}

const PDF_FILE_NAME = /filename="(kestrum-invoice-[A-Za-z0-9-]+\.pdf)"/;

/** The server's name for a document, when it is a plain invoice file name. */
export function pdfFileName(disposition: string | null): string {
  return PDF_FILE_NAME.exec(disposition ?? "")?.[1] ?? "kestrum-invoice.pdf";
}

/**
 * Saves an invoice's PDF: `path` is "/api/v1/invoices/{id}/pdf" for its owner or
 * "/api/portal/{token}/pdf" for the holder of the private link. The desktop asks
 * where through its save dialog.
 */
export async function downloadPdf(path: string, host: Host = detectedHost): Promise<void> {
  if (host.desktop) {
    await callNative("export_pdf", { path });
    return;
  }
  await browserDownload(path, (response) => pdfFileName(response.headers.get("Content-Disposition")));
}
