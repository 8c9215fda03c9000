import { BarChart3, Clock, Folder, FolderGit2, LayoutDashboard, Receipt, Users, type LucideIcon } from "lucide-react";
import { routeOf } from "../../lib/navigation";

export interface NavItem {
  path: string;
  label: string;
  icon: LucideIcon;
}

export const navItems: readonly NavItem[] = [
  { path: "today", label: "Today", icon: LayoutDashboard },
  { path: "clients", label: "Clients", icon: Users },
  { path: "projects", label: "Projects", icon: Folder },
  { path: "time", label: "Time", icon: Clock },
  { path: "development", label: "Development", icon: FolderGit2 },
  { path: "billing", label: "Billing", icon: Receipt },
  { path: "reports", label: "Reports", icon: BarChart3 },
];

export type Screen =
  | "today"
  | "time"
  | "development"
  | "clients"
  | "projects"
  | "billing"
  | "close"
  | "invoice"
  | "reports"
  | "settings";

export interface ResolvedRoute {
  screen: Screen;
  id: string | undefined;
}

const screens = new Set<Screen>([
  "today",
  "time",
  "development",
  "clients",
  "projects",
  "billing",
  "close",
  "invoice",
  "reports",
  "settings",
]);

/** The route table inside the frame: unknown paths, and an invoice without an id, show Today. */
export function resolveRoute(pathname: string): ResolvedRoute {
  const { section, id } = routeOf(pathname);
  if (!screens.has(section as Screen)) return { screen: "today", id: undefined };
  if (section === "invoice" && !id) return { screen: "today", id: undefined };
  return { screen: section as Screen, id };
}

/** Invoices and Friday Close belong to Billing in the sidebar. */
export function activeNavPath(screen: Screen): string | undefined {
  if (screen === "invoice" || screen === "close") return "billing";
  return navItems.find((item) => item.path === screen)?.path;
}

export function pageTitle(screen: Screen): string {
  if (screen === "close") return "Friday Close";
  if (screen === "invoice") return "Invoice";
  const active = activeNavPath(screen);
  return navItems.find((item) => item.path === active)?.label ?? "Settings";
}
