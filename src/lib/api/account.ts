import { apiPost, apiRequest } from "../api-client";
import { newIdempotencyKey } from "../idempotency";
import { callNative } from "../native";
import { normaliseError } from "../request-error";
import type { Onboarding, WorkspaceSettings } from "../schemas";

/** Where a browser sign-in returns: the connect page when it started there. */
export function callbackUrl(pathname: string): string {
  return pathname.startsWith("/connect") ? "/connect" : "/today";
}

export function signInWithGoogle(callbackURL: string): Promise<{ url: string }> {
  return apiPost<{ url: string }>("/api/auth/sign-in/social", { provider: "google", callbackURL });
}

export function sendMagicLink(email: string, callbackURL: string): Promise<unknown> {
  return apiPost("/api/auth/sign-in/magic-link", { email, callbackURL, newUserCallbackURL: "/onboard" });
}

/** Desktop: stores a connection token created in the browser. */
export async function connectDevice(token: string): Promise<void> {
  try {
    await callNative("connect_device", { token });
  } catch (failure) {
    throw normaliseError(failure);
  }
}

export function onboard(body: Onboarding): Promise<unknown> {
  return apiPost("/api/onboard", body);
}

export function saveSettings(body: WorkspaceSettings): Promise<unknown> {
  return apiRequest("/api/v1/settings", { method: "PUT", data: body, key: newIdempotencyKey() });
}

export function revokeAllSessions(): Promise<unknown> {
  return apiPost("/api/v1/sessions/revoke");
}
