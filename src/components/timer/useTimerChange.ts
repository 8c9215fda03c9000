import { useMutation, useQueryClient } from "@tanstack/react-query";
import { changeTimer } from "../../lib/api/timer";
import type { TimerAction } from "../../lib/schemas";

export function useTimerChange() {
  const queryClient = useQueryClient();
  return useMutation({ mutationFn: (body: TimerAction) => changeTimer(body, queryClient) });
}
