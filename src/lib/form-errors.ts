/**
 * Turns a schema failure into one readable error: the message for its first
 * field from `messages`, else the schema's own message. Other failures pass.
 */
export function formError(failure: unknown, messages: Record<string, string> = {}): Error {
  if (failure && typeof failure === "object" && "issues" in failure && Array.isArray(failure.issues)) {
    const issue = failure.issues[0] as { message?: string; path?: unknown[] } | undefined;
    const field = issue?.path?.[0];
    if (typeof field === "string" && messages[field]) return new Error(messages[field]);
    return new Error(issue?.message ?? "Check the details and try again.");
  }
  return failure instanceof Error ? failure : new Error(String(failure));
}
