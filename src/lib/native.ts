// The page's side of the desktop bridge.
//
// Contract with the desktop shell, which injects both before any page script:
// - `window.__KESTRUM_DESKTOP__ === true` marks the desktop host.
// - Commands go through the WebKit script message handler named "kestrum":
//   `webkit.messageHandlers.kestrum.postMessage({ command, args })` resolves to
//   the command's JSON value or rejects with its error message. A shell may
//   instead provide `window.__KESTRUM_NATIVE__.invoke(command, args)` with the
//   same promise contract.

type Invoke = (command: string, args: Record<string, unknown>) => Promise<unknown>;

interface DesktopGlobals {
  __KESTRUM_DESKTOP__?: unknown;
  __KESTRUM_NATIVE__?: { invoke?: Invoke };
  webkit?: { messageHandlers?: Record<string, { postMessage?: (message: unknown) => unknown }> };
}

function globals(): DesktopGlobals {
  return globalThis as unknown as DesktopGlobals;
}

export function detectDesktop(): boolean {
  return globals().__KESTRUM_DESKTOP__ === true;
}

/** Decided once when the script loads; the marker never changes afterwards. */
export const isDesktop: boolean = detectDesktop();

function channel(): Invoke {
  const g = globals();
  const invoke = g.__KESTRUM_NATIVE__?.invoke;
  if (typeof invoke === "function") return invoke.bind(g.__KESTRUM_NATIVE__);
  const handler = g.webkit?.messageHandlers?.kestrum;
  if (handler && typeof handler.postMessage === "function") {
    return (command, args) => Promise.resolve(handler.postMessage!({ command, args }));
  }
  return () => Promise.reject("The desktop command channel is unavailable.");
}

/**
 * Calls a native command by name. Resolves with its JSON result; rejects with
 * the command's error as a string (WebKit wraps reply errors in Error objects,
 * which are unwrapped here so every caller sees the same form).
 */
export async function callNative<T = unknown>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  try {
    return (await channel()(command, args)) as T;
  } catch (error) {
    if (typeof error === "string") throw error;
    if (error instanceof Error) throw error.message;
    throw String(error);
  }
}
