import { useState, type ReactNode } from "react";
import { ManualTimeDialog } from "../manual-time/ManualTimeDialog";
import type { ListedEntry } from "./EntryList";
import { ReviewEntryDialog, type ReviewedEntry } from "./ReviewEntryDialog";

type Entry = ListedEntry & ReviewedEntry & { billable: boolean };

type OpenDialog =
  | { kind: "add"; projectId: string | undefined }
  | { kind: "duplicate"; entry: Entry }
  | { kind: "review"; entry: Entry };

/** The manual-time and review dialogs that every list of entries opens. */
export function useEntryDialogs(): {
  addTime: (projectId?: string) => void;
  duplicate: (entry: Entry) => void;
  review: (entry: Entry) => void;
  dialogs: ReactNode;
} {
  const [open, setOpen] = useState<OpenDialog | null>(null);
  const close = () => setOpen(null);
  let dialogs: ReactNode = null;
  if (open?.kind === "add") dialogs = <ManualTimeDialog onClose={close} {...(open.projectId ? { projectId: open.projectId } : {})} />;
  if (open?.kind === "duplicate") {
    const { entry } = open;
    dialogs = (
      <ManualTimeDialog
        onClose={close}
        duplicate={{ projectId: entry.project_id, description: entry.description, billable: entry.billable }}
      />
    );
  }
  if (open?.kind === "review") dialogs = <ReviewEntryDialog key={open.entry.id} entry={open.entry} onClose={close} />;
  return {
    addTime: (projectId) => setOpen({ kind: "add", projectId }),
    duplicate: (entry) => setOpen({ kind: "duplicate", entry }),
    review: (entry) => setOpen({ kind: "review", entry }),
    dialogs,
  };
}
