// Files the interface saves: CSV exports and invoice PDFs, through the
// desktop's save dialog or the browser's downloads.
import { detectedHost, type Host } from "./api-client";
import { callNative } from "./native";
import { normaliseError } from "./request-error";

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
