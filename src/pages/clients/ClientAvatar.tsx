/** A client's initial in its colour, on a faint background of the same colour. */
export function ClientAvatar({ name, color }: { name: string; color: string }) {
  return (
    <span className="client-avatar" style={{ color, background: `${color}18` }} aria-hidden="true">
      {Array.from(name.trim())[0]?.toUpperCase() ?? "·"}
    </span>
  );
}
