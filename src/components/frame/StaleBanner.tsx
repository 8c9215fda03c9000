/** Over the last confirmed records while a refresh fails, with the reason it failed. */
export function StaleBanner({ error, onRetry }: { error: Error; onRetry: () => void }) {
  return (
    <div className="stale-banner" role="alert">
      <span>
        Showing the last confirmed records. Reconnect before making changes.
        <small className="stale-reason">{error.message}</small>
      </span>
      <button type="button" className="button secondary" onClick={onRetry}>
        Retry
      </button>
    </div>
  );
}
