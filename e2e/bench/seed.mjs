/** Sends `count` finished sessions to the demo workspace from inside the signed-in page. */
function seedSessions(count) {
  return async () => {
    const repositories = await (await fetch("/api/v1/repositories", { credentials: "include" })).json();
    const repositoryId = repositories[0].id;
    const first = Date.UTC(2026, 0, 5, 14);
    for (let i = 0; i < count; i += 1) {
      const start = new Date(first - i * 3_600_000);
      const end = new Date(start.getTime() + 1_800_000);
      const id = crypto.randomUUID();
      const response = await fetch("/api/v1/development-sessions", {
        method: "POST",
        credentials: "include",
        headers: { "Content-Type": "application/json", "Idempotency-Key": id },
        body: JSON.stringify({
          id,
          repositoryId,
          branch: `feature/bench-${i % 40}`,
          startedAt: start.toISOString(),
          endedAt: end.toISOString(),
          inferredSeconds: 1500,
          evidence: [
            { at: start.toISOString(), kind: "started", detail: "Metadata activity detected" },
            { at: start.toISOString(), kind: "file_activity", detail: "File metadata changed; contents were not read." },
            { at: end.toISOString(), kind: "completed", detail: "Idle threshold reached; idle time excluded." },
          ],
        }),
      });
      if (!response.ok) throw new Error(`seeding failed: ${response.status} ${await response.text()}`);
    }
  };
}


export const seedSource = (n) => `(${seedSessions.toString()})(${n})()`;
