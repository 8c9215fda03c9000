import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Modal } from "./Modal";

function renderModal(onClose = vi.fn()) {
  render(
    <Modal title="Split milestone" onClose={onClose}>
      <input aria-label="Title" />
      <button type="button">Save</button>
    </Modal>,
  );
  return onClose;
}

describe("Modal", () => {
  it("is a labelled dialog with the default description, focusing its first field", () => {
    renderModal();
    const dialog = screen.getByRole("dialog", { name: "Split milestone" });
    expect(dialog).toHaveAccessibleDescription("Review the details below before saving.");
    expect(screen.getByLabelText("Title")).toHaveFocus();
  });

  it.each([
    ["the close button", async () => userEvent.click(screen.getByRole("button", { name: "Close dialog" }))],
    ["Escape", async () => userEvent.keyboard("{Escape}")],
    ["the overlay", async () => userEvent.click(document.querySelector(".modal-overlay")!)],
  ])("closes through %s", async (_how, act) => {
    const onClose = renderModal();
    await act();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it("does not close on a click inside", async () => {
    const onClose = renderModal();
    await userEvent.click(screen.getByLabelText("Title"));
    expect(onClose).not.toHaveBeenCalled();
  });

  it("keeps Tab inside the dialog", async () => {
    renderModal();
    await userEvent.tab(); // Save
    await userEvent.tab(); // wraps to the close button, the first focusable
    expect(screen.getByRole("button", { name: "Close dialog" })).toHaveFocus();
    await userEvent.tab({ shift: true });
    expect(screen.getByRole("button", { name: "Save" })).toHaveFocus();
  });
});
