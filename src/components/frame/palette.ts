import { navItems } from "./navigation";

export type PaletteAction =
  | { kind: "navigate"; path: string }
  | { kind: "compact-timer" }
  | { kind: "manual-time" };

export interface PaletteEntry {
  id: string;
  label: string;
  detail: string;
  action: PaletteAction;
}

export const PALETTE_LIMIT = 12;

export function paletteEntries(projects: readonly { id: string; name: string; client_name: string }[]): PaletteEntry[] {
  return [
    { id: "compact-timer", label: "Open compact timer", detail: "A focused timer window", action: { kind: "compact-timer" } },
    ...navItems.map((item) => ({
      id: `nav-${item.path}`,
      label: item.label,
      detail: "Go to page",
      action: { kind: "navigate", path: `/${item.path}` } as const,
    })),
    { id: "close", label: "Friday Close", detail: "Review & bill confidently", action: { kind: "navigate", path: "/close" } },
    { id: "manual-time", label: "Add manual time", detail: "⌘ ⇧ N", action: { kind: "manual-time" } },
    ...projects.map((project) => ({
      id: `project-${project.id}`,
      label: project.name,
      detail: project.client_name,
      action: { kind: "navigate", path: `/projects/${project.id}` } as const,
    })),
  ];
}

/** Entries whose "label detail" contains the search, ignoring case; at most twelve. */
export function filterEntries(entries: readonly PaletteEntry[], search: string): PaletteEntry[] {
  const needle = search.toLowerCase();
  return entries.filter((entry) => `${entry.label} ${entry.detail}`.toLowerCase().includes(needle)).slice(0, PALETTE_LIMIT);
}
