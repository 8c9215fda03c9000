import { useId, useMemo, useState } from "react";
import { ArrowRight, Search } from "lucide-react";
import { Modal } from "../ui/Modal";
import { filterEntries, type PaletteEntry } from "./palette";

interface CommandPaletteProps {
  entries: readonly PaletteEntry[];
  onChoose: (entry: PaletteEntry) => void;
  onClose: () => void;
}

export function CommandPalette({ entries, onChoose, onClose }: CommandPaletteProps) {
  const [search, setSearch] = useState("");
  const [highlight, setHighlight] = useState(0);
  const shown = useMemo(() => filterEntries(entries, search), [entries, search]);
  const current = Math.min(highlight, Math.max(0, shown.length - 1));
  // Arrow keys move a highlight while focus stays in the search box; the box names the highlighted entry.
  const listId = useId();
  const entryId = (index: number) => `${listId}-${index}`;

  return (
    <Modal title="A shortcut to the good stuff" description="Find a client, project, invoice or entry, open a page, or record some time." onClose={onClose}>
      <div className="palette">
        <label className="palette-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            aria-label="Search commands"
            aria-controls={listId}
            aria-activedescendant={shown[current] ? entryId(current) : undefined}
            placeholder="Where would you like to go?"
            autoFocus
            value={search}
            onChange={(event) => {
              setSearch(event.target.value);
              setHighlight(0);
            }}
            onKeyDown={(event) => {
              if (event.key === "ArrowDown") {
                event.preventDefault();
                setHighlight((current + 1) % Math.max(1, shown.length));
              } else if (event.key === "ArrowUp") {
                event.preventDefault();
                setHighlight((current - 1 + shown.length) % Math.max(1, shown.length));
              } else if (event.key === "Enter" && shown[current]) {
                event.preventDefault();
                onChoose(shown[current]);
              }
            }}
          />
        </label>
        <ul className="palette-list" id={listId} aria-label="Commands">
          {shown.map((entry, index) => (
            <li key={entry.id}>
              <button
                type="button"
                id={entryId(index)}
                className={index === current ? "palette-entry highlighted" : "palette-entry"}
                onMouseEnter={() => setHighlight(index)}
                onClick={() => onChoose(entry)}
              >
                <span className="palette-label">{entry.label}</span>
                <span className="palette-detail">{entry.detail}</span>
                <ArrowRight size={14} aria-hidden="true" />
              </button>
            </li>
          ))}
        </ul>
        {shown.length === 0 ? <p className="muted palette-empty">Nothing matches that search.</p> : null}
        <p className="sr-only" role="status">
          {search ? `${shown.length === 1 ? "1 match" : `${shown.length} matches`}` : ""}
        </p>
      </div>
    </Modal>
  );
}
