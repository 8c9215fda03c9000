/** What the Settings screen gives each of its tabs. */
export interface TabProps {
  /** The screen's last error: a tab's failure, or null when its next change starts. */
  onError: (error: Error | null) => void;
}
