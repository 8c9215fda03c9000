import { afterEach, describe, expect, it, vi } from "vitest";
import { callNative, detectDesktop } from "./native";
import { RequestError } from "./request-error";

afterEach(() => {
  vi.unstubAllGlobals();
});

describe("the desktop bridge", () => {
  it.each([
    [true, true],
    ["true", false],
    [1, false],
    [undefined, false],
  ])("treats the marker %j as desktop: %s", (marker, expected) => {
    vi.stubGlobal("__KESTRUM_DESKTOP__", marker);
    expect(detectDesktop()).toBe(expected);
  });

  it("invokes the command by name with its named arguments", async () => {
    const invoke = vi.fn().mockResolvedValue({ ok: 1 });
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
    await expect(callNative("export_csv", { kind: "time" })).resolves.toEqual({ ok: 1 });
    expect(invoke).toHaveBeenCalledWith("export_csv", { kind: "time" });
  });

  it.each([
    ["a command's message", "Unable to open timer", "NETWORK", "Unable to open timer"],
    [
      "a server envelope passed on by api_request",
      '{"error":{"code":"UNAUTHORIZED","message":"Connect this desktop again."}}',
      "UNAUTHORIZED",
      "Connect this desktop again.",
    ],
  ])("fails with %s as a RequestError", async (_case, rejection, code, message) => {
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke: vi.fn().mockRejectedValue(rejection) });
    const failure = await callNative("open_compact_timer").catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(RequestError);
    expect(failure).toMatchObject({ code, message });
  });

  it("fails plainly when the shell gave the page no channel", async () => {
    await expect(callNative("sign_out")).rejects.toMatchObject({
      message: "The desktop command channel is unavailable.",
    });
  });
});
