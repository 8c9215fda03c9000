import { useEffect, useId, useRef, useState, type FormEvent, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { X } from "lucide-react";
import { Button } from "./Button";
import { ErrorMessage } from "./ErrorMessage";

const FOCUSABLE = "a[href], button, input, select, textarea, [tabindex]:not([tabindex='-1'])";

interface ModalProps {
  title: string;
  description?: string;
  wide?: boolean;
  onClose: () => void;
  /** Makes the body and footer one form, so Enter in a field submits it. */
  onSubmit?: (event: FormEvent<HTMLFormElement>) => void;
  /** Kept under the body: usually `ModalActions`. */
  footer?: ReactNode;
  /** Absent for a plain confirmation, whose description says it all. */
  children?: ReactNode;
}

/** A dialog that is open while rendered; overlay, Escape and the close button all close it. */
export function Modal({
  title,
  description = "Review the details below before saving.",
  wide = false,
  onClose,
  onSubmit,
  footer,
  children,
}: ModalProps) {
  const titleId = useId();
  const descriptionId = useId();
  const panel = useRef<HTMLDivElement>(null);
  // Read while rendering: a field with autoFocus takes focus before any effect runs.
  const [opener] = useState(() => document.activeElement as HTMLElement | null);
  const closeRef = useRef(onClose);
  closeRef.current = onClose;

  useEffect(() => {
    // Focus the first field unless a child already took focus.
    if (!panel.current?.contains(document.activeElement)) {
      const first = panel.current?.querySelector<HTMLElement>(
        "input, select, textarea, button:not(.modal-close), [tabindex]:not([tabindex='-1'])",
      );
      (first ?? panel.current)?.focus();
    }
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        closeRef.current();
        return;
      }
      // Keep Tab inside the dialog while it is open.
      if (event.key === "Tab" && panel.current) {
        const focusable = Array.from(panel.current.querySelectorAll<HTMLElement>(FOCUSABLE)).filter(
          (element) => !element.hasAttribute("disabled"),
        );
        const first = focusable[0];
        const last = focusable[focusable.length - 1];
        if (!first || !last) return;
        // Focus can fall out of the panel (a button disabled while busy drops it); Tab brings it back.
        if (!panel.current.contains(document.activeElement)) {
          event.preventDefault();
          (event.shiftKey ? last : first).focus();
        } else if (event.shiftKey && document.activeElement === first) {
          event.preventDefault();
          last.focus();
        } else if (!event.shiftKey && document.activeElement === last) {
          event.preventDefault();
          first.focus();
        }
      }
    };
    document.addEventListener("keydown", onKey);
    return () => {
      document.removeEventListener("keydown", onKey);
      opener?.focus?.();
    };
  }, [opener]);

  const content = (
    <>
      {children ? <div className="modal-body">{children}</div> : null}
      {footer ? <div className="modal-footer">{footer}</div> : null}
    </>
  );

  return createPortal(
    <div
      className="modal-overlay"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div
        ref={panel}
        className={wide ? "modal wide" : "modal"}
        role="dialog"
        aria-modal="true"
        aria-labelledby={titleId}
        aria-describedby={descriptionId}
        tabIndex={-1}
      >
        <div className="modal-header">
          <div>
            <h2 id={titleId}>{title}</h2>
            <p id={descriptionId}>{description}</p>
          </div>
          <button type="button" className="icon-button modal-close" aria-label="Close dialog" onClick={onClose}>
            <X size={16} aria-hidden="true" />
          </button>
        </div>
        {onSubmit ? (
          <form
            className="modal-content"
            onSubmit={(event) => {
              event.preventDefault();
              onSubmit(event);
            }}
          >
            {content}
          </form>
        ) : (
          content
        )}
      </div>
    </div>,
    document.body,
  );
}

interface ModalActionsProps {
  /** The change's error, shown above the buttons (nothing when absent). */
  error?: unknown;
  /** Shows a Cancel button (or `cancelLabel`) that calls it. */
  onCancel?: () => void;
  cancelLabel?: string;
  submitLabel: ReactNode;
  busy?: boolean;
  disabled?: boolean;
  /** Without it the submit button submits the dialog's form. */
  onSubmitClick?: () => void;
  /** Shown at the start of the button row (a subtotal, a secondary action). */
  children?: ReactNode;
}

/** A dialog's error line and its Cancel / submit buttons. */
export function ModalActions({
  error,
  onCancel,
  cancelLabel = "Cancel",
  submitLabel,
  busy = false,
  disabled = false,
  onSubmitClick,
  children,
}: ModalActionsProps) {
  return (
    <>
      <ErrorMessage error={error} />
      <div className="modal-actions">
        {children}
        {onCancel ? (
          <Button kind="ghost" onClick={onCancel}>
            {cancelLabel}
          </Button>
        ) : null}
        <Button type={onSubmitClick ? "button" : "submit"} busy={busy} disabled={disabled} onClick={onSubmitClick}>
          {submitLabel}
        </Button>
      </div>
    </>
  );
}
