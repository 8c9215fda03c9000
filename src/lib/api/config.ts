import { queryOptions, useQuery } from "@tanstack/react-query";
import { apiRequest } from "../api-client";
import { queryKeys } from "../query-client";
import type { Config } from "../schemas";

export function getConfig(): Promise<Config> {
  return apiRequest<Config>("/api/config");
}

export const configQueryOptions = queryOptions({ queryKey: queryKeys.config, queryFn: getConfig });

export function useConfig() {
  return useQuery(configQueryOptions);
}
