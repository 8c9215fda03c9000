import { useState, type ReactNode } from "react";
import "./collapsible.css";

interface CollapsibleProps {
  summary: ReactNode;
  defaultOpen?: boolean;
  className?: string;
  children: ReactNode;
}

/**
 * A disclosure whose content is built only while it is open, so long lists of
 * closed panels cost one line each.
 */
export function Collapsible({ summary, defaultOpen = false, className, children }: CollapsibleProps) {
  const [open, setOpen] = useState(defaultOpen);
  return (
    <details
      className={["collapsible", className].filter(Boolean).join(" ")}
      open={open}
      onToggle={(event) => setOpen(event.currentTarget.open)}
    >
      <summary>{summary}</summary>
      {open ? <div className="collapsible-body">{children}</div> : null}
    </details>
  );
}
