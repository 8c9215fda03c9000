import { render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { describe, expect, it, vi } from "vitest";
import { Button, IconButton } from "./Button";

describe("a busy button", () => {
  it.each([
    ["Button", (onClick: () => void, busy: boolean) => <Button busy={busy} onClick={onClick}>Client link</Button>],
    ["IconButton", (onClick: () => void, busy: boolean) => <IconButton label="Client link" busy={busy} onClick={onClick} />],
  ])("%s keeps focus and ignores clicks until its work is done", async (_kind, make) => {
    const onClick = vi.fn();
    const { rerender } = render(make(onClick, false));
    const button = screen.getByRole("button", { name: "Client link" });
    await userEvent.click(button);
    rerender(make(onClick, true));
    expect(button).toHaveFocus();
    expect(button).toHaveAttribute("aria-disabled", "true");
    await userEvent.click(button);
    expect(onClick).toHaveBeenCalledTimes(1);
  });

  it("is disabled outright when it submits, so Enter cannot send the form twice", async () => {
    const onSubmit = vi.fn((event: React.FormEvent) => event.preventDefault());
    render(
      <form onSubmit={onSubmit}>
        <input aria-label="Name" />
        <Button type="submit" busy>
          Save
        </Button>
      </form>,
    );
    expect(screen.getByRole("button", { name: "Save" })).toBeDisabled();
    await userEvent.type(screen.getByLabelText("Name"), "x{Enter}");
    expect(onSubmit).not.toHaveBeenCalled();
  });
});
