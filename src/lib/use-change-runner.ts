import { useMutation } from "@tanstack/react-query";
import { useCallback } from "react";

/**
 * Runs a change through the data cache's mutation machinery, so the top bar's
 * "Saving…" sees every change in flight, not only those with their own hook.
 */
export function useChangeRunner(): <T>(action: () => Promise<T>) => Promise<T> {
  const { mutateAsync } = useMutation({ mutationFn: (action: () => Promise<unknown>) => action() });
  return useCallback(<T,>(action: () => Promise<T>) => mutateAsync(action) as Promise<T>, [mutateAsync]);
}
