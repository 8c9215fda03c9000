import { afterEach, describe, expect, it, vi } from "vitest";
import { callNative, detectDesktop } from "./native";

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

  it("posts the command and its named arguments to the WebKit handler", async () => {
    const postMessage = vi.fn().mockResolvedValue({ ok: 1 });
    vi.stubGlobal("webkit", { messageHandlers: { kestrum: { postMessage } } });
    await expect(callNative("export_csv", { kind: "time" })).resolves.toEqual({ ok: 1 });
    expect(postMessage).toHaveBeenCalledWith({ command: "export_csv", args: { kind: "time" } });
  });

  it("fails with the command's message as a string", async () => {
    const postMessage = vi.fn().mockRejectedValue(new Error("Unable to open timer"));
    vi.stubGlobal("webkit", { messageHandlers: { kestrum: { postMessage } } });
    await expect(callNative("open_compact_timer")).rejects.toBe("Unable to open timer");
  });

  it("fails plainly when no channel exists", async () => {
    await expect(callNative("sign_out")).rejects.toBe("The desktop command channel is unavailable.");
  });
});
