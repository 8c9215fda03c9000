import { useState } from "react";

interface Held<T> {
  base: string;
  initial: T;
  draft: T;
}

const same = (a: unknown, b: unknown) => JSON.stringify(a) === JSON.stringify(b);

export interface KeptDraft<T> {
  draft: T;
  setDraft: (change: T | ((draft: T) => T)) => void;
  /** The `base` the draft was built from. */
  base: string;
  /** The record changed underneath edits that were kept. */
  changedUnderneath: boolean;
  /** Drops the edits and starts again from the record as it is now. */
  discard: () => void;
  /** `sent` reached the server: the next change of the record is its echo, not a clash. */
  markSaved: (sent: T) => void;
}

/**
 * A form's edits of a record that refreshes underneath it. `base` names the
 * record's state (its version, say). When it moves, an untouched draft is
 * rebuilt from the record at once; an edited one is kept, and the form says
 * so, until the user saves or discards it.
 */
export function useKeptDraft<T>(base: string, build: () => T): KeptDraft<T> {
  const [held, setHeld] = useState<Held<T>>(() => {
    const initial = build();
    return { base, initial, draft: initial };
  });
  let current = held;
  if (held.base !== base && same(held.draft, held.initial)) {
    const initial = build();
    current = { base, initial, draft: initial };
    setHeld(current);
  }
  return {
    draft: current.draft,
    setDraft: (change) =>
      setHeld((now) => ({
        ...now,
        draft: typeof change === "function" ? (change as (draft: T) => T)(now.draft) : change,
      })),
    base: current.base,
    changedUnderneath: current.base !== base,
    discard: () => {
      const initial = build();
      setHeld({ base, initial, draft: initial });
    },
    markSaved: (sent) => setHeld((now) => ({ ...now, initial: sent })),
  };
}
