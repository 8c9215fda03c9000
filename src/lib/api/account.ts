import { apiPost, apiRequest } from "../api-client";
import { callNative } from "../native";
import { acknowledgedReply, linkReply } from "../schemas/account";
import type { Onboarding, WorkspaceSettings } from "../schemas/requests";

/** Where a browser sign-in returns: the connect page when it started there. */
export function callbackUrl(pathname: string): string {
  return pathname.startsWith("/connect") ? "/connect" : "/today";
}

export function signInWithGoogle(callbackURL: string, key: string): Promise<{ url: string }> {
  return apiPost("/api/auth/sign-in/social", linkReply, { provider: "google", callbackURL }, key);
}

export function sendMagicLink(email: string, callbackURL: string, key: string): Promise<unknown> {
  return apiPost(
    "/api/auth/sign-in/magic-link",
    acknowledgedReply,
    { email, callbackURL, newUserCallbackURL: "/onboard" },
    key,
  );
}

/** Desktop: stores a connection token created in the browser. */
export async function connectDevice(token: string): Promise<void> {
  await callNative("connect_device", { token });
}

export function onboard(body: Onboarding, key: string): Promise<unknown> {
  return apiPost("/api/onboard", acknowledgedReply, body, key);
}

export function saveSettings(body: WorkspaceSettings, key: string): Promise<unknown> {
  return apiRequest("/api/v1/settings", acknowledgedReply, { method: "PUT", data: body, key });
}

export function revokeAllSessions(key: string): Promise<unknown> {
  return apiPost("/api/v1/sessions/revoke", acknowledgedReply, {}, key);
}
