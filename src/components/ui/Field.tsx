import { cloneElement, isValidElement, useId, type ReactElement, type ReactNode } from "react";

interface FieldProps {
  label: ReactNode;
  hint?: ReactNode;
  /** The single input the label names. */
  children: ReactElement<{ id?: string; "aria-describedby"?: string }>;
  className?: string;
}

/** A label tied to its one input, with an optional hint that describes it. */
export function Field({ label, hint, children, className }: FieldProps) {
  const generated = useId();
  const inputId = (isValidElement(children) && children.props.id) || `field-${generated}`;
  const hintId = hint ? `${inputId}-hint` : undefined;
  const input = cloneElement(children, {
    id: inputId,
    ...(hintId ? { "aria-describedby": hintId } : {}),
  });
  return (
    <div className={["field", className].filter(Boolean).join(" ")}>
      <label htmlFor={inputId}>{label}</label>
      {input}
      {hint ? (
        <small id={hintId} className="field-hint">
          {hint}
        </small>
      ) : null}
    </div>
  );
}
