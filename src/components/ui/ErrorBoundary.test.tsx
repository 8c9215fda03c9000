import { render, screen } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { ErrorBoundary } from "./ErrorBoundary";

function Broken(): never {
  throw new Error("boom");
}

describe("ErrorBoundary", () => {
  it("shows a recoverable notice instead of a blank window, and recovers when its key changes", () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const { rerender } = render(
      <ErrorBoundary resetKey="a">
        <Broken />
      </ErrorBoundary>,
    );
    expect(screen.getByRole("alert")).toHaveTextContent("This screen could not be shown.");
    rerender(
      <ErrorBoundary resetKey="b">
        <p>Fine again</p>
      </ErrorBoundary>,
    );
    expect(screen.getByText("Fine again")).toBeInTheDocument();
  });
});
