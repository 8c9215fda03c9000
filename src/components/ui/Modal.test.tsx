import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Modal, ModalActions } from "./Modal";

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

  it("brings focus back in with Tab after it fell out (a busy button was disabled under it)", async () => {
    renderModal();
    (document.activeElement as HTMLElement).blur();
    expect(document.body).toHaveFocus();
    await userEvent.tab();
    expect(screen.getByRole("button", { name: "Close dialog" })).toHaveFocus();
  });

  it("submits its form from Enter in a field, shows the error above the buttons, and gives focus back on close", async () => {
    const onSubmit = vi.fn();
    const opener = document.createElement("button");
    document.body.append(opener);
    opener.focus();
    const { rerender } = render(
      <Modal
        title="Add a client"
        onClose={vi.fn()}
        onSubmit={onSubmit}
        footer={<ModalActions error={new Error("Name is taken.")} onCancel={vi.fn()} submitLabel="Create client" />}
      >
        <input aria-label="Name" />
      </Modal>,
    );
    await userEvent.type(screen.getByLabelText("Name"), "Northstar{Enter}");
    expect(onSubmit).toHaveBeenCalledTimes(1);
    expect(screen.getByRole("alert")).toHaveTextContent("Name is taken.");
    expect(screen.getByRole("button", { name: "Cancel" })).toBeInTheDocument();
    rerender(<></>);
    expect(opener).toHaveFocus();
    opener.remove();
  });
});
