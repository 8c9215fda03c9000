import { createContext, useContext } from "react";
import type { PeriodKind, PeriodRange } from "./period";
import type { WorkspaceSnapshot } from "./schemas/workspace";

/** What the session gate hands every screen once a snapshot is loaded. */
export interface WorkspaceValue {
  snapshot: WorkspaceSnapshot;
  period: PeriodKind;
  setPeriod: (period: PeriodKind) => void;
  range: PeriodRange;
  /** Why the last refresh failed, while the data shown is the last confirmed one; else null. */
  refreshError: Error | null;
  refetch: () => void;
  /** Clears every cached read and loads the snapshot again (sign-in, sign-out). */
  reset: () => Promise<void>;
}

export const WorkspaceContext = createContext<WorkspaceValue | null>(null);

export function useWorkspace(): WorkspaceValue {
  const value = useContext(WorkspaceContext);
  if (!value) throw new Error("useWorkspace needs the session gate around it");
  return value;
}

/** Sign-in and onboarding run before any snapshot; they only need the reset. */
export const ResetContext = createContext<() => Promise<void>>(async () => {});

export function useReset(): () => Promise<void> {
  return useContext(ResetContext);
}
