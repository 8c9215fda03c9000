/**
 * Key names in shortcut hints as the platform's users read them: the Command
 * and Shift symbols on Apple systems, "Ctrl" and "Shift" joined by "+" elsewhere.
 * The shortcuts themselves take Command or Control everywhere.
 */
export type ShortcutKey = "mod" | "shift" | "enter" | string;

interface PlatformNavigator {
  platform?: string;
  userAgentData?: { platform?: string };
}

export function isApplePlatform(source: PlatformNavigator | undefined = globalThis.navigator): boolean {
  const platform = source?.userAgentData?.platform || source?.platform || "";
  return /mac|iphone|ipad/i.test(platform);
}

const appleNames: Record<string, string> = { mod: "⌘", shift: "⇧", enter: "↩" };
const otherNames: Record<string, string> = { mod: "Ctrl", shift: "Shift", enter: "Enter" };

export function shortcutLabel(keys: readonly ShortcutKey[], apple = isApplePlatform()): string {
  const names = apple ? appleNames : otherNames;
  return keys.map((key) => names[key] ?? key.toUpperCase()).join(apple ? " " : "+");
}
