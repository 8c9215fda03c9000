// The page's side of the desktop bridge. The desktop shell injects, before any
// page script runs and only on the application's own pages:
//   window.__KESTRUM_DESKTOP__ === true
//   window.__KESTRUM_NATIVE__.invoke(command, args): a promise of the command's
//     JSON result, rejected with the command's error message (a string).
// Nothing else of the shell is called from here.
import { normaliseError } from "./request-error";

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

interface DesktopGlobals {
  __KESTRUM_DESKTOP__?: unknown;
  __KESTRUM_NATIVE__?: { invoke?: Invoke };
}

function globals(): DesktopGlobals {
  return globalThis as unknown as DesktopGlobals;
}

export function detectDesktop(): boolean {
  return globals().__KESTRUM_DESKTOP__ === true;
}

/** Decided once when the script loads; the marker never changes afterwards. */
export const isDesktop: boolean = detectDesktop();

/**
 * Calls a native command by name with its named arguments. Resolves with its
 * JSON result; every failure leaves as a RequestError (a command's message, or
 * the server's envelope that api_request passes on).
 */
export async function callNative<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const invoke = globals().__KESTRUM_NATIVE__?.invoke;
  if (typeof invoke !== "function") throw normaliseError("The desktop command channel is unavailable.");
  try {
    return (await invoke(command, args)) as T;
  } catch (failure) {
    throw normaliseError(failure);
  }
}
