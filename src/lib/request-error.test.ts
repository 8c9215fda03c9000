// @vitest-environment node
import { describe, expect, it } from "vitest";
import { NETWORK_MESSAGE, normaliseError, RequestError } from "./request-error";

describe("normaliseError", () => {
  it("passes a RequestError through unchanged", () => {
    const original = new RequestError("CONFLICT", "Someone else changed this.");
    expect(normaliseError(original)).toBe(original);
  });

  it.each([
    [
      "a native string holding an envelope",
      JSON.stringify({ error: { code: "UNAUTHORIZED", message: "Sign in again." } }),
      "UNAUTHORIZED",
      "Sign in again.",
    ],
    ["a plain native message", "Invalid API path.", "NETWORK", "Invalid API path."],
    ["a native string of JSON that is no envelope", "42", "NETWORK", NETWORK_MESSAGE],
    [
      "a parsed browser envelope",
      { error: { code: "ONBOARDING_REQUIRED", message: "Set up your workspace.", requestId: "r1" } },
      "ONBOARDING_REQUIRED",
      "Set up your workspace.",
    ],
    ["an envelope without a code", { error: { message: "Bad input." } }, "NETWORK", "Bad input."],
    ["an envelope without a message", { error: { code: "VALIDATION" } }, "VALIDATION", NETWORK_MESSAGE],
    ["a transport exception", new TypeError("Failed to fetch"), "NETWORK", NETWORK_MESSAGE],
    ["a body that is not JSON", new SyntaxError("Unexpected token <"), "NETWORK", NETWORK_MESSAGE],
    ["nothing at all", undefined, "NETWORK", NETWORK_MESSAGE],
  ])("reads %s", (_case, failure, code, message) => {
    const error = normaliseError(failure);
    expect(error).toBeInstanceOf(RequestError);
    expect(error.code).toBe(code);
    expect(error.message).toBe(message);
  });
});
