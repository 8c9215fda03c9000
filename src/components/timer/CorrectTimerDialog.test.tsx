import { fireEvent, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { CorrectTimerDialog } from "./CorrectTimerDialog";
import { envelope, fakeServer, json, renderWithClient } from "../../test/render";

afterEach(() => vi.unstubAllGlobals());

describe("the end-time correction", () => {
  it("sends the chosen moment and the timer's version, then closes", async () => {
    const server = fakeServer({ "POST /api/v1/timer/t1/correct": () => json(200, { timer: null, serverTime: "x" }) });
    const onClose = vi.fn();
    renderWithClient(<CorrectTimerDialog timer={{ id: "t1", version: 7 }} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("Work finished at"), { target: { value: "2026-03-02T17:30" } });
    await userEvent.click(screen.getByRole("button", { name: "Correct & stop timer" }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(server.calls[0]?.body).toEqual({ endedAt: new Date(2026, 2, 2, 17, 30).toISOString(), version: 7 });
    expect(server.calls[0]?.headers["Idempotency-Key"]).toBeTruthy();
  });

  it("keeps the dialog open with the server's refusal", async () => {
    fakeServer({ "POST /api/v1/timer/t1/correct": () => envelope(422, "VALIDATION", "The end is before the start.") });
    const onClose = vi.fn();
    renderWithClient(<CorrectTimerDialog timer={{ id: "t1", version: 7 }} onClose={onClose} />);
    fireEvent.change(screen.getByLabelText("Work finished at"), { target: { value: "2026-03-02T17:30" } });
    await userEvent.click(screen.getByRole("button", { name: "Correct & stop timer" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("The end is before the start.");
    expect(onClose).not.toHaveBeenCalled();
  });
});
