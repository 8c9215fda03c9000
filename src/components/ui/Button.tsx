import type { ButtonHTMLAttributes, ReactNode } from "react";
import { LoaderCircle } from "lucide-react";

export type ButtonKind = "primary" | "secondary" | "ghost" | "danger";

interface ButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  kind?: ButtonKind;
  busy?: boolean;
  icon?: ReactNode;
}

/**
 * While busy the button is disabled and shows a spinner before its label. It
 * stays focusable (aria-disabled, clicks ignored) so a keyboard user keeps
 * their place; a busy submit button is disabled outright, so Enter in a field
 * cannot send its form a second time.
 */
export function Button({ kind = "primary", busy = false, icon, disabled, className, children, type, onClick, ...rest }: ButtonProps) {
  const blocked = disabled || (busy && type === "submit");
  return (
    <button
      type={type ?? "button"}
      className={["button", kind, className].filter(Boolean).join(" ")}
      disabled={blocked}
      aria-disabled={busy && !blocked ? true : undefined}
      aria-busy={busy || undefined}
      onClick={busy ? undefined : onClick}
      {...rest}
    >
      {busy ? <LoaderCircle className="spin" size={14} aria-hidden="true" /> : icon}
      {children}
    </button>
  );
}

interface IconButtonProps extends ButtonHTMLAttributes<HTMLButtonElement> {
  label: string;
  busy?: boolean;
}

/** A button shown as an icon alone; `label` is its accessible name. */
export function IconButton({ label, busy = false, disabled, className, children, onClick, ...rest }: IconButtonProps) {
  // Busy keeps focus, as for Button: pausing the timer from the keyboard leaves focus on Resume.
  return (
    <button
      type="button"
      className={["icon-button", className].filter(Boolean).join(" ")}
      aria-label={label}
      title={label}
      disabled={disabled}
      aria-disabled={busy && !disabled ? true : undefined}
      aria-busy={busy || undefined}
      onClick={busy ? undefined : onClick}
      {...rest}
    >
      {busy ? <LoaderCircle className="spin" size={16} aria-hidden="true" /> : children}
    </button>
  );
}
