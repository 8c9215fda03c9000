import { useState } from "react";
import { TriangleAlert } from "lucide-react";
import type { Timer } from "../../lib/schemas/workspace";
import { Button } from "../ui/Button";
import { CorrectTimerDialog } from "./CorrectTimerDialog";

/** The warning that a timer is still running, with the end-time correction it offers. */
export function TimerNotice({ timer }: { timer: Timer | null }) {
  const [correcting, setCorrecting] = useState(false);
  if (!timer) return null;
  return (
    <>
      <section className="notice warning-notice" role="status">
        <TriangleAlert size={16} aria-hidden="true" />
        <div>
          <strong>{timer.project_name} has an active timer</strong>
          <p className="muted">It keeps running through sleep and app closure. Review it if the duration looks unexpected.</p>
        </div>
        <Button kind="secondary" onClick={() => setCorrecting(true)}>
          Correct end time
        </Button>
      </section>
      {correcting ? <CorrectTimerDialog timer={timer} onClose={() => setCorrecting(false)} /> : null}
    </>
  );
}
