import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiPost, apiRequest } from "../api-client";
import { queryKeys } from "../query-client";
import { acknowledgedReply, devicesReply, deviceTokenReply, type Device } from "../schemas/account";

export function getDevices(): Promise<Device[]> {
  return apiRequest("/api/v1/devices", devicesReply);
}

export const devicesQueryOptions = queryOptions({ queryKey: queryKeys.devices, queryFn: getDevices });

/** Read only while the developer tab is open. */
export function useDevices(enabled: boolean) {
  return useQuery({ ...devicesQueryOptions, enabled });
}

export type DeviceKind = "desktop" | "cli";
const deviceNames: Record<DeviceKind, string> = { desktop: "My desktop", cli: "My Git CLI" };

/** Creates a device credential; the token in the reply is shown once. */
export async function createDevice(kind: DeviceKind, key: string): Promise<string> {
  const reply = await apiPost("/api/v1/devices", deviceTokenReply, { name: deviceNames[kind], kind }, key);
  return reply.token;
}

export function revokeDevice(deviceId: string, key: string): Promise<unknown> {
  return apiRequest(`/api/v1/devices/${encodeURIComponent(deviceId)}`, acknowledgedReply, { method: "DELETE", key });
}
