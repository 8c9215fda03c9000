import { afterEach } from "vitest";

// Testing Library only cleans up by itself when the runner exposes globals;
// tests of pure helpers run without a DOM and skip this.
if (typeof window !== "undefined") {
  await import("@testing-library/jest-dom/vitest");
  const { cleanup } = await import("@testing-library/react");
  afterEach(() => {
    cleanup();
    window.sessionStorage.clear();
  });
}
