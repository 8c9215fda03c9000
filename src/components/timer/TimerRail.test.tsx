import { QueryClientProvider } from "@tanstack/react-query";
import { screen } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { TimerRail } from "./TimerRail";
import { snapshot, timer } from "../../test/fixtures";
import { renderWithClient } from "../../test/render";

describe("the timer rail's live region", () => {
  it("reads out each change of the timer's state and never the ticking clock", () => {
    const running = snapshot({ timer: timer({ state: "running", project_name: "Checkout" }) });
    const view = renderWithClient(<TimerRail snapshot={running} />);
    expect(screen.getByRole("status")).toHaveTextContent("Timer running on Checkout");
    expect(screen.getByRole("status")).not.toHaveTextContent(/\d\d:\d\d/);

    const rerender = (next: typeof running) =>
      view.rerender(
        <QueryClientProvider client={view.client}>
          <TimerRail snapshot={next} />
        </QueryClientProvider>,
      );
    rerender({ ...running, timer: timer({ state: "paused", project_name: "Checkout" }) });
    expect(screen.getByRole("status")).toHaveTextContent("Timer paused on Checkout");

    rerender({ ...running, timer: null });
    expect(screen.getByRole("status")).toHaveTextContent("Timer stopped");
  });
});
