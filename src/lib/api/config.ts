import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiRequest } from "../api-client";
import { queryKeys } from "../query-client";
import { configReply, type Config } from "../schemas/account";

export function getConfig(): Promise<Config> {
  return apiRequest("/api/config", configReply);
}

export const configQueryOptions = queryOptions({ queryKey: queryKeys.config, queryFn: getConfig });

export function useConfig() {
  return useQuery(configQueryOptions);
}

/** Whether AI drafting is offered: the workspace allows it and the server has a provider. */
export function useAiOffered(workspaceAllows: boolean): boolean {
  const config = useConfig();
  return workspaceAllows && config.data?.aiAvailable === true;
}
