// Template descriptions of development sessions, built from the branch name
// alone, and the redaction that keeps credentials and links out of them.

export const DESCRIPTION_STYLES = ["concise", "professional", "detailed", "technical"] as const;
export type DescriptionStyle = (typeof DESCRIPTION_STYLES)[number];

const DESCRIPTION_LIMIT = 2000;
const BRANCH_TOPIC_LIMIT = 150;

export const ADD_A_NOTE = "Development work — add a note describing the work performed.";

// Payment provider keys: secret and publishable, live and test.
const PAYMENT_KEY = /\b[sp]k_(?:live|test)_[0-9A-Za-z]+/g;
// Code host personal access tokens: classic, then fine-grained.
const CODE_HOST_TOKEN = /\b(?:ghp_[0-9A-Za-z]+|github_pat_[0-9A-Za-z_]+)/g;
// AI provider secret keys ("sk-…"). Real keys are long; requiring 20 characters
// keeps ordinary words such as "sk-learn" in a branch name readable.
const AI_KEY = /\bsk-[0-9A-Za-z_-]{20,}/g;
// No word boundary in front: "db_password=…" must not slip through.
const CREDENTIAL = /(?:password|secret|token|api[_-]?key)\s*[:=]\s*\S+/gi;
const LINK = /https?:\/\/\S+/gi;
const CONTROL = /[\u0000-\u001f\u007f]/g;

/** Removes control characters, provider keys, credentials and links from `text`. */
export function redactText(text: string): string {
  return text
    .replace(CONTROL, " ")
    .replace(PAYMENT_KEY, "[redacted]")
    .replace(CODE_HOST_TOKEN, "[redacted]")
    .replace(AI_KEY, "[redacted]")
    .replace(CREDENTIAL, "[redacted credential]")
    .replace(LINK, "[link omitted]")
    .trim();
}

/** The first `limit` UTF-16 units, never ending inside a surrogate pair. */
function cut(text: string, limit: number): string {
  if (text.length <= limit) return text;
  const head = text.slice(0, limit);
  const last = head.charCodeAt(head.length - 1);
  return last >= 0xd800 && last <= 0xdbff ? head.slice(0, -1) : head;
}

const BRANCH_PREFIX = /^(?:feature|feat|fix|bugfix|refactor|chore|hotfix)\//;
const PLACEHOLDER_BRANCHES = new Set(["", "main", "master", "HEAD"]);

/** An invoice-ready template description of work on `branch`; a note, when given, wins. */
export function describeBranch(branch: string, style: DescriptionStyle | string, note = ""): string {
  if (note.trim() !== "") return cut(redactText(note), DESCRIPTION_LIMIT);
  const redacted = redactText(branch);
  const topic = cut(redacted.replace(BRANCH_PREFIX, "").replace(/[-_]+/g, " "), BRANCH_TOPIC_LIMIT);
  if (PLACEHOLDER_BRANCHES.has(topic)) return ADD_A_NOTE;
  switch (style) {
    case "technical":
      return `Development activity on branch ${redacted}; scope and outcome to be confirmed.`;
    case "concise":
      return `Work on ${topic}.`;
    case "detailed":
      return `Development work related to ${topic}. Review the session evidence and add confirmed changes or testing details.`;
    default:
      return `Worked on ${topic}; review and confirm the scope of work.`;
  }
}
