import { useMutation, useQueryClient } from "@tanstack/react-query";
import { useEffect } from "react";
import { changeTimer, preloadTimerSchema } from "../../lib/api/timer";
import type { TimerAction } from "../../lib/schemas";

export function useTimerChange() {
  const queryClient = useQueryClient();
  useEffect(() => {
    preloadTimerSchema().catch(() => undefined);
  }, []);
  return useMutation({ mutationFn: (body: TimerAction) => changeTimer(body, queryClient) });
}
