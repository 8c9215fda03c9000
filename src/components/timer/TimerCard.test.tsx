import { QueryClientProvider } from "@tanstack/react-query";
import { render, screen, within } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { TimerCard } from "./TimerCard";
import { client, ids, project, snapshot, timer } from "../../test/fixtures";
import { envelope, fakeServer, json, renderWithClient, testQueryClient } from "../../test/render";

afterEach(() => vi.unstubAllGlobals());

function card() {
  return screen.getByRole("region", { name: "Work timer" });
}

describe("the timer card", () => {
  it("keeps Start disabled while no project is active", () => {
    const data = snapshot({ projects: [project({ id: ids.archived, name: "Old", status: "archived" })] });
    renderWithClient(<TimerCard snapshot={data} />);
    expect(within(card()).getByRole("button", { name: "Start timer" })).toBeDisabled();
    expect(within(card()).getByText("MAKE TIME FOR GOOD WORK")).toBeInTheDocument();
  });

  it("offers no project of an archived client", () => {
    const gone = client({ id: "c1", name: "Northwind", archived_at: "2026-03-01T00:00:00Z" });
    const data = snapshot({ clients: [gone], projects: [project({ id: ids.atlas, name: "Atlas redesign" })] });
    renderWithClient(<TimerCard snapshot={data} />);
    expect(within(card()).queryByRole("option", { name: /Atlas redesign/ })).not.toBeInTheDocument();
    expect(within(card()).getByRole("button", { name: "Start timer" })).toBeDisabled();
  });

  it("starts on the chosen project with its task, description and billable flag", async () => {
    const reply = { timer: timer({ project_id: ids.harbor }), serverTime: "2026-03-02T16:00:00Z" };
    const server = fakeServer({ "POST /api/v1/timer": () => json(200, reply) });
    renderWithClient(<TimerCard snapshot={snapshot()} />);
    const select = within(card()).getByRole("combobox", { name: "Timer project" });
    expect(within(select).getByRole("option", { name: "Select a project" })).toBeDisabled();
    expect(within(select).queryByRole("option", { name: /Old site/ })).not.toBeInTheDocument();
    await userEvent.selectOptions(select, ids.harbor);
    await userEvent.selectOptions(within(card()).getByRole("combobox", { name: "Timer task" }), ids.task);
    await userEvent.type(within(card()).getByRole("textbox", { name: "Timer description" }), "Retry logic");
    await userEvent.click(within(card()).getByRole("checkbox", { name: "Billable work" }));
    await userEvent.click(within(card()).getByRole("button", { name: "Start timer" }));
    expect(server.calls[0]?.body).toEqual({
      action: "start",
      projectId: ids.harbor,
      taskId: ids.task,
      description: "Retry logic",
      billable: false,
    });
  });

  it("starts and stops with the shortcut its hint names", async () => {
    const server = fakeServer({
      "POST /api/v1/timer": () => json(200, { timer: null, serverTime: "2026-03-02T16:00:00Z" }),
    });
    const { unmount } = renderWithClient(<TimerCard snapshot={snapshot()} />);
    expect(within(card()).getByText("Ctrl+Enter")).toBeInTheDocument();
    within(card()).getByRole("textbox", { name: "Timer description" }).focus();
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    expect(server.calls[0]?.body).toMatchObject({ action: "start" });
    unmount();

    renderWithClient(<TimerCard snapshot={snapshot({ timer: timer() })} />);
    within(card()).getByRole("button", { name: "Pause timer" }).focus();
    await userEvent.keyboard("{Control>}{Enter}{/Control}");
    expect(server.calls[1]?.body).toEqual({ action: "stop", version: 4 });
  });

  it("offers Switch only for another project, sending the timer's version", async () => {
    const server = fakeServer({
      "POST /api/v1/timer": () => json(200, { timer: null, serverTime: "2026-03-02T16:00:00Z" }),
    });
    renderWithClient(<TimerCard snapshot={snapshot({ timer: timer() })} />);
    expect(within(card()).queryByRole("button", { name: "Switch" })).not.toBeInTheDocument();
    await userEvent.selectOptions(within(card()).getByRole("combobox", { name: "Timer project" }), ids.harbor);
    await userEvent.click(within(card()).getByRole("button", { name: "Switch" }));
    expect(server.calls[0]?.body).toMatchObject({ action: "switch", projectId: ids.harbor, version: 4 });
  });

  it("pauses with the timer's version and shows a refusal under the card", async () => {
    const server = fakeServer({ "POST /api/v1/timer": () => envelope(409, "VERSION_CONFLICT", "The timer changed on another device.") });
    renderWithClient(<TimerCard snapshot={snapshot({ timer: timer() })} />);
    await userEvent.click(within(card()).getByRole("button", { name: "Pause timer" }));
    expect(server.calls[0]?.body).toEqual({ action: "pause", version: 4 });
    expect(await within(card()).findByRole("alert")).toHaveTextContent("The timer changed on another device.");
  });

  it("fails the change when the reply is not a timer record", async () => {
    fakeServer({ "POST /api/v1/timer": () => json(200, { timer: { id: "x" }, serverTime: "now" }) });
    renderWithClient(<TimerCard snapshot={snapshot({ timer: timer({ state: "paused" }) })} />);
    await userEvent.click(within(card()).getByRole("button", { name: "Resume timer" }));
    expect(await within(card()).findByRole("alert")).toHaveTextContent("The workspace sent the timer in a form this version cannot read.");
  });

  it.each([
    [43_200, false],
    [43_201, true],
  ])("with %i seconds banked shows the long-session warning: %s", (seconds, warns) => {
    const paused = timer({ state: "paused", accumulated_seconds: seconds, segment_started_at: null });
    renderWithClient(<TimerCard snapshot={snapshot({ timer: paused })} />);
    const warning = within(card()).queryByRole("button", { name: "A long session. Take a moment to check the end time." });
    expect(Boolean(warning)).toBe(warns);
    expect(within(card()).getByRole("timer")).toHaveTextContent(seconds === 43_200 ? "12:00:00" : "12:00:01");
  });
});

describe("the timer card across timers", () => {
  it("follows a timer started elsewhere and starts afresh after a stop", async () => {
    fakeServer({});
    const client = testQueryClient();
    const view = (data: ReturnType<typeof snapshot>) => (
      <QueryClientProvider client={client}>
        <TimerCard snapshot={data} />
      </QueryClientProvider>
    );
    const { rerender } = render(view(snapshot()));
    await userEvent.selectOptions(within(card()).getByRole("combobox", { name: "Timer project" }), ids.harbor);
    await userEvent.selectOptions(within(card()).getByRole("combobox", { name: "Timer task" }), ids.task);
    await userEvent.type(within(card()).getByRole("textbox", { name: "Timer description" }), "Retry logic");
    await userEvent.click(within(card()).getByRole("checkbox", { name: "Billable work" }));

    const elsewhere = timer({ id: "0b7c9f10-7777-4aaa-8bbb-000000000007", project_id: ids.atlas });
    rerender(view(snapshot({ timer: elsewhere })));
    expect(within(card()).getByRole("combobox", { name: "Timer project" })).toHaveValue(ids.atlas);

    rerender(view(snapshot({ timer: null })));
    expect(within(card()).getByRole("textbox", { name: "Timer description" })).toHaveValue("");
    expect(within(card()).getByRole("checkbox", { name: "Billable work" })).toBeChecked();
    expect(within(card()).queryByRole("combobox", { name: "Timer task" })).not.toBeInTheDocument();
  });
});
