import type { ReactNode } from "react";
import { ArrowRight } from "lucide-react";

interface PageHeadingProps {
  eyebrow?: string;
  title: ReactNode;
  description?: ReactNode;
  actions?: ReactNode;
}

export function PageHeading({ eyebrow, title, description, actions }: PageHeadingProps) {
  return (
    <header className="page-heading">
      <div>
        {eyebrow ? <p className="eyebrow">{eyebrow}</p> : null}
        <h1>{title}</h1>
        {description ? <p className="page-description">{description}</p> : null}
      </div>
      {actions ? <div className="page-actions">{actions}</div> : null}
    </header>
  );
}

interface SectionHeadingProps {
  title: ReactNode;
  aside?: ReactNode;
  action?: { label: string; onClick: () => void };
}

export function SectionHeading({ title, aside, action }: SectionHeadingProps) {
  return (
    <div className="section-heading">
      <h2>{title}</h2>
      {aside ? <span className="section-aside">{aside}</span> : null}
      {action ? (
        <button type="button" className="text-button" onClick={action.onClick}>
          {action.label} <ArrowRight size={13} aria-hidden="true" />
        </button>
      ) : null}
    </div>
  );
}

export const BILLING_DRAFT_FINE_PRINT =
  "USD · Exact amounts calculated on the server. No payment is initiated by saving a draft.";
