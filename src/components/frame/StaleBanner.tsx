export function StaleBanner({ onRetry }: { onRetry: () => void }) {
  return (
    <div className="stale-banner" role="alert">
      <span>Showing the last confirmed records. Reconnect before making changes.</span>
      <button type="button" className="button secondary" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}
