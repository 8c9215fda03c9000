interface ProjectFields {
  id: string;
  client_id: string;
  status: string;
}

/**
 * Projects that take new work: active, and of a client that is not archived
 * (the server refuses time on an archived client's projects).
 */
export function workableProjects<P extends ProjectFields>(snapshot: {
  projects: readonly P[];
  clients: readonly { id: string; archived_at?: unknown }[];
}): P[] {
  const archived = new Set(snapshot.clients.filter((client) => client.archived_at).map((client) => client.id));
  return snapshot.projects.filter((project) => project.status === "active" && !archived.has(project.client_id));
}
