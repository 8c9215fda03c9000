// Signing in to the demonstration workspace and signing out, which also
// forgets what this browser session kept for the signed-in user.
import { apiPost, detectedHost, type Host } from "./api-client";
import { callNative } from "./native";
import { acknowledgedReply } from "./schemas/account";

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
