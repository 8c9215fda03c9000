import { fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { ids, snapshot } from "../../test/fixtures";
import { envelope, fakeServer, json, renderInWorkspace } from "../../test/render";
import { ManualTimeDialog } from "./ManualTimeDialog";

afterEach(() => vi.unstubAllGlobals());

const storedDraft = () => JSON.parse(window.sessionStorage.getItem("manual-time-draft") ?? "null");

async function fillDuration() {
  await userEvent.selectOptions(screen.getByLabelText("Project"), ids.harbor);
  fireEvent.change(screen.getByLabelText("What did you work on?"), { target: { value: "Webhook retries" } });
  fireEvent.change(screen.getByLabelText("Hours"), { target: { value: "1" } });
  fireEvent.change(screen.getByLabelText("Minutes"), { target: { value: "30" } });
  fireEvent.change(screen.getByLabelText("Date"), { target: { value: "2026-03-02" } });
  fireEvent.change(screen.getByLabelText("Finished at"), { target: { value: "10:00" } });
}

describe("the manual-time dialog", () => {
  it.each([
    ["a lost reply", () => Promise.reject(new TypeError("Failed to fetch")), "Cannot reach your workspace. Your input is preserved.", true],
    [
      "an overlap refusal",
      () => envelope(409, "OVERLAP", "This time overlaps another entry."),
      "This time overlaps another entry.",
      false,
    ],
  ])("keeps the form and its draft after %s, and saves on the next try", async (_case, failure, message, sameKey) => {
    let attempts = 0;
    const server = fakeServer({
      "POST /api/v1/entries": () => (++attempts === 1 ? failure() : json(201, { id: "e1" })),
    });
    const onClose = vi.fn();
    renderInWorkspace(<ManualTimeDialog onClose={onClose} />, snapshot());
    await fillDuration();
    await userEvent.click(screen.getByRole("button", { name: "Save time" }));

    expect(await screen.findByRole("alert")).toHaveTextContent(message);
    expect(onClose).not.toHaveBeenCalled();
    const draft = storedDraft();
    expect(draft).toMatchObject({ project: ids.harbor, description: "Webhook retries", hours: "1", minutes: "30" });
    // The draft keeps the key for the next attempt: the same one only while the outcome is unknown.
    expect(server.calls[0]?.headers["Idempotency-Key"] === draft.key).toBe(sameKey);
    expect(server.calls[0]?.body).toEqual({
      projectId: ids.harbor,
      description: "Webhook retries",
      startedAt: new Date(2026, 2, 2, 8, 30).toISOString(),
      endedAt: new Date(2026, 2, 2, 10, 0).toISOString(),
      billable: true,
      acknowledgeOverlap: false,
    });

    await userEvent.click(screen.getByLabelText("I reviewed and want to keep any overlapping time"));
    await userEvent.click(screen.getByRole("button", { name: "Save time" }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    const [first, second] = server.calls;
    // Only an unknown outcome keeps the key; after a definitive refusal the retry is a new request.
    expect(second?.headers["Idempotency-Key"] === first?.headers["Idempotency-Key"]).toBe(sameKey);
    expect(second?.body).toMatchObject({ acknowledgeOverlap: true });
    expect(storedDraft()).toBeNull();
  });

  it("restores the typed fields and the same key when reopened", async () => {
    const server = fakeServer({ "POST /api/v1/entries": () => json(201, { id: "e1" }) });
    const { unmount } = renderInWorkspace(<ManualTimeDialog onClose={() => {}} />, snapshot());
    await fillDuration();
    const { key } = storedDraft();
    expect(key).toMatch(/^[0-9a-f-]{36}$/);
    unmount();

    renderInWorkspace(<ManualTimeDialog onClose={() => {}} />, snapshot());
    expect(screen.getByLabelText("What did you work on?")).toHaveValue("Webhook retries");
    expect(screen.getByLabelText("Project")).toHaveValue(ids.harbor);
    await userEvent.click(screen.getByRole("button", { name: "Save time" }));
    await vi.waitFor(() => expect(server.calls).toHaveLength(1));
    expect(server.calls[0]?.headers["Idempotency-Key"]).toBe(key);
  });

  it("duplicates an entry's project, description and billable flag", () => {
    renderInWorkspace(
      <ManualTimeDialog onClose={() => {}} duplicate={{ projectId: ids.atlas, description: "Navigation polish", billable: false }} />,
      snapshot(),
    );
    expect(screen.getByRole("dialog", { name: "Track this work again" })).toBeInTheDocument();
    expect(screen.getByLabelText("Project")).toHaveValue(ids.atlas);
    expect(screen.getByLabelText("What did you work on?")).toHaveValue("Navigation polish");
    expect(screen.getByLabelText("Billable project work")).not.toBeChecked();
  });

  it("refuses an unreadable date before sending anything", async () => {
    const server = fakeServer({});
    renderInWorkspace(<ManualTimeDialog onClose={() => {}} />, snapshot());
    await userEvent.selectOptions(screen.getByLabelText("Project"), ids.harbor);
    await userEvent.click(screen.getByRole("radio", { name: "Start & end" }));
    fireEvent.change(screen.getByLabelText("Started"), { target: { value: "2026-03-02T11:00" } });
    fireEvent.change(screen.getByLabelText("Finished"), { target: { value: "2026-03-02T10:00" } });
    await userEvent.click(screen.getByRole("button", { name: "Save time" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The end must be after the start.");
    expect(server.calls).toHaveLength(0);
  });
});
