import { useMutation, useQueryClient, type QueryKey } from "@tanstack/react-query";
import { useState } from "react";
import { keepsKey, memoryKeyHolder, type KeyHolder } from "./idempotency";
import { isWorkspaceQuery } from "./query-client";
import { normaliseError } from "./request-error";

export interface WorkspaceChange<TVariables, TResult> {
  /** Sends the change with this attempt's idempotency key (a keyless endpoint ignores it). */
  send: (variables: TVariables, key: string) => Promise<TResult>;
  /**
   * The cached reads the change affects. Absent: every read of the workspace.
   * An empty list: none (a native command, or a change followed by a reset).
   */
  invalidates?: readonly QueryKey[] | ((result: TResult, variables: TVariables) => readonly QueryKey[]);
  /**
   * Where the key lives between attempts. Absent: in memory, made when the
   * component mounts, so a dialog's key lasts while the dialog is open.
   */
  keys?: KeyHolder;
  /** Runs once the affected reads are fresh again. */
  onSuccess?: (result: TResult, variables: TVariables) => unknown;
  /** A screen's shared error line: hears each failure, and null when the change starts again. */
  report?: (error: Error | null) => void;
}

/**
 * The one way the interface changes anything. On top of TanStack Query's
 * mutation (busy state as `isPending`, the failure as `error`, shown by the
 * top bar's "Saving…") it keeps the idempotency key while the outcome of an
 * attempt is unknown and starts a fresh one after any definitive answer, and
 * refreshes the workspace's reads the change affected.
 */
export function useWorkspaceMutation<TVariables = void, TResult = unknown>(change: WorkspaceChange<TVariables, TResult>) {
  const queryClient = useQueryClient();
  const [ownKeys] = useState(memoryKeyHolder);
  const keys = change.keys ?? ownKeys;

  return useMutation<TResult, Error, TVariables>({
    mutationFn: async (variables) => {
      change.report?.(null);
      try {
        const result = await change.send(variables, keys.current(variables));
        keys.renew();
        return result;
      } catch (failure) {
        if (!keepsKey(failure)) keys.renew();
        throw failure instanceof Error ? failure : normaliseError(failure);
      }
    },
    onSuccess: async (result, variables) => {
      const named = typeof change.invalidates === "function" ? change.invalidates(result, variables) : change.invalidates;
      if (named) {
        await Promise.all(named.map((queryKey) => queryClient.invalidateQueries({ queryKey })));
      } else {
        await queryClient.invalidateQueries({ predicate: isWorkspaceQuery });
      }
      await change.onSuccess?.(result, variables);
    },
    onError: (error) => change.report?.(error),
  });
}
