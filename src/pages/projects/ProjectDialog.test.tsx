import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import { client, ids, snapshot } from "../../test/fixtures";
import { fakeServer, json, renderInWorkspace } from "../../test/render";
import { ProjectDialog } from "./ProjectDialog";

afterEach(() => vi.unstubAllGlobals());

const clients = [
  client({ id: ids.client, name: "Northwind" }),
  client({ id: "0b7c9f10-8888-4aaa-8bbb-000000000008", name: "Gone Ltd", archived_at: "2026-01-01T00:00:00Z" }),
];

describe("the project dialog", () => {
  it("lists only clients that are not archived", () => {
    renderInWorkspace(<ProjectDialog onClose={() => {}} />, snapshot({ clients }));
    const options = screen.getAllByRole("option").map((option) => option.textContent);
    expect(options).toContain("Northwind");
    expect(options).not.toContain("Gone Ltd");
  });

  it("clears the amount when the model turns from a rate to a fee, and then needs the fee", async () => {
    const server = fakeServer({ "POST /api/v1/projects": () => json(201, { id: "p1" }) });
    const onClose = vi.fn();
    renderInWorkspace(<ProjectDialog clientId={ids.client} onClose={onClose} />, snapshot({ clients }));
    await userEvent.type(screen.getByLabelText("Project name"), "Beacon");
    await userEvent.type(screen.getByLabelText("Hourly rate · USD"), "150");
    await userEvent.selectOptions(screen.getByLabelText("Billing model"), "fixed");
    const fee = screen.getByLabelText("Agreed fee · USD");
    expect(fee).toHaveValue("");
    expect(fee).toBeRequired();
    await userEvent.type(fee, "12000");
    await userEvent.type(screen.getByLabelText("Estimated hours"), "80");
    await userEvent.click(screen.getByRole("button", { name: "Create project" }));
    await vi.waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(server.calls[0]?.body).toMatchObject({
      clientId: ids.client,
      name: "Beacon",
      model: "fixed",
      rate: null,
      fee: 1_200_000,
      estimateSeconds: 288_000,
    });
  });
});
