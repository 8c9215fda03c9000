import { shortcutLabel } from "../../lib/shortcut-keys";
import { navItems } from "./navigation";

export type PaletteAction =
  | { kind: "navigate"; path: string }
  | { kind: "compact-timer" }
  | { kind: "manual-time" }
  | { kind: "review-entry"; entryId: string };

export interface PaletteEntry {
  id: string;
  label: string;
  detail: string;
  action: PaletteAction;
}

export const PALETTE_LIMIT = 12;

/** The records quick find reaches besides the commands and pages. */
export interface FindableRecords {
  projects: readonly { id: string; name: string; client_name: string }[];
  clients?: readonly { id: string; name: string; email: string }[];
  invoices?: readonly { id: string; number: string | null; client_name: string }[];
  entries?: readonly { id: string; description: string; project_name: string; client_name: string; invoice_id: string | null }[];
}

export function paletteEntries({ projects, clients = [], invoices = [], entries = [] }: FindableRecords): PaletteEntry[] {
  return [
    { id: "compact-timer", label: "Open compact timer", detail: "A focused timer window", action: { kind: "compact-timer" } },
    ...navItems.map((item) => ({
      id: `nav-${item.path}`,
      label: item.label,
      detail: "Go to page",
      action: { kind: "navigate", path: `/${item.path}` } as const,
    })),
    { id: "close", label: "Friday Close", detail: "Review & bill confidently", action: { kind: "navigate", path: "/close" } },
    { id: "manual-time", label: "Add manual time", detail: shortcutLabel(["mod", "shift", "n"]), action: { kind: "manual-time" } },
    ...projects.map((project) => ({
      id: `project-${project.id}`,
      label: project.name,
      detail: project.client_name,
      action: { kind: "navigate", path: `/projects/${project.id}` } as const,
    })),
    ...clients.map((client) => ({
      id: `client-${client.id}`,
      label: client.name,
      detail: client.email,
      action: { kind: "navigate", path: `/clients/${client.id}` } as const,
    })),
    ...invoices.map((invoice) => ({
      id: `invoice-${invoice.id}`,
      label: invoice.number === null ? "Draft invoice" : `Invoice ${invoice.number}`,
      detail: invoice.client_name,
      action: { kind: "navigate", path: `/invoice/${invoice.id}` } as const,
    })),
    // Entries are found by the words of their description; one on an invoice opens that invoice.
    ...entries
      .filter((entry) => entry.description.trim() !== "")
      .map((entry) => ({
        id: `entry-${entry.id}`,
        label: entry.description,
        detail: `${entry.project_name} · ${entry.client_name}`,
        action:
          entry.invoice_id === null
            ? ({ kind: "review-entry", entryId: entry.id } as const)
            : ({ kind: "navigate", path: `/invoice/${entry.invoice_id}` } as const),
      })),
  ];
}

/**
 * Entries whose "label detail" holds every word of the search, ignoring case
 * (so "retries webhook" finds "Webhook retries"); at most twelve.
 */
export function filterEntries(entries: readonly PaletteEntry[], search: string): PaletteEntry[] {
  const words = search.toLowerCase().split(/\s+/).filter(Boolean);
  return entries
    .filter((entry) => {
      const text = `${entry.label} ${entry.detail}`.toLowerCase();
      return words.every((word) => text.includes(word));
    })
    .slice(0, PALETTE_LIMIT);
}
