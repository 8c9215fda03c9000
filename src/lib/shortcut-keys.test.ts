import { describe, expect, it } from "vitest";
import { isApplePlatform, shortcutLabel } from "./shortcut-keys";

describe("shortcut hints", () => {
  it.each([
    [{ platform: "MacIntel" }, true],
    [{ platform: "iPad" }, true],
    [{ userAgentData: { platform: "macOS" }, platform: "" }, true],
    [{ platform: "Linux x86_64" }, false],
    [{ userAgentData: { platform: "Linux" }, platform: "Linux x86_64" }, false],
    [{ platform: "Win32" }, false],
    [undefined, false],
  ])("%j is an Apple platform: %s", (source, apple) => {
    expect(isApplePlatform(source)).toBe(apple);
  });

  it.each([
    [["mod", "k"], true, "⌘ K"],
    [["mod", "shift", "n"], true, "⌘ ⇧ N"],
    [["mod", "k"], false, "Ctrl+K"],
    [["mod", "shift", "n"], false, "Ctrl+Shift+N"],
    [["mod", "enter"], false, "Ctrl+Enter"],
  ])("%j reads %s on Apple as %j", (keys, apple, label) => {
    expect(shortcutLabel(keys, apple)).toBe(label);
  });
});
