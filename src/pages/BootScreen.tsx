import { WifiOff } from "lucide-react";
import { Button } from "../components/ui/Button";
import { BrandWord } from "../components/ui/Brand";
import { errorMessage } from "../lib/request-error";

interface BootScreenProps {
  error: unknown;
  retrying: boolean;
  onRetry: () => void;
}

/** Shown until the first snapshot arrives: opening, or the reconnect prompt. */
export function BootScreen({ error, retrying, onRetry }: BootScreenProps) {
  if (!error) {
    return (
      <div className="boot-screen" aria-busy="true">
        <BrandWord />
        <span className="pulse-line" aria-hidden="true" />
        <p className="muted">Opening your workspace…</p>
      </div>
    );
  }
  return (
    <div className="boot-screen">
      <WifiOff size={28} aria-hidden="true" className="muted" />
      <h1>Let’s reconnect.</h1>
      <p className="muted">Your workspace couldn’t be reached. Server timers keep their timestamps.</p>
      <p className="error-message" role="alert">
        {errorMessage(error)}
      </p>
      <Button kind="secondary" busy={retrying} onClick={onRetry}>
        Try again
      </Button>
    </div>
  );
}
