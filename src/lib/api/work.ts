// Changes to the workspace's roster: clients, projects and tasks.
import { apiPost, apiRequest } from "../api-client";
import type { ProjectStatus } from "../schemas/common";
import { acknowledgedReply, createdReply } from "../schemas/account";

export function createClient(body: object, key: string): Promise<{ id: string }> {
  return apiPost("/api/v1/clients", createdReply, body, key);
}

/** Sent without a key, like every edit of a client. */
export function updateClient(id: string, body: object): Promise<unknown> {
  return apiRequest(`/api/v1/clients/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: body });
}

export function archiveClient(id: string, key: string): Promise<unknown> {
  return apiPost(`/api/v1/clients/${encodeURIComponent(id)}/archive`, acknowledgedReply, {}, key);
}

export function createProject(body: object, key: string): Promise<{ id: string }> {
  return apiPost("/api/v1/projects", createdReply, body, key);
}

export function setProjectStatus(id: string, status: ProjectStatus, key: string): Promise<unknown> {
  return apiRequest(`/api/v1/projects/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: { status }, key });
}

/** The project dialog's edit; a fresh key, as for every project change. */
export function updateProject(id: string, body: object, key: string): Promise<unknown> {
  return apiRequest(`/api/v1/projects/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: body, key });
}

export function createTask(projectId: string, title: string, key: string): Promise<{ id: string }> {
  return apiPost("/api/v1/tasks", createdReply, { projectId, title }, key);
}

export function setTaskCompleted(id: string, completed: boolean, key: string): Promise<unknown> {
  return apiRequest(`/api/v1/tasks/${encodeURIComponent(id)}`, acknowledgedReply, { method: "PATCH", data: { completed }, key });
}
