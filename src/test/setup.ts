import { afterEach } from "vitest";

// Testing Library only cleans up by itself when the runner exposes globals;
// tests of pure helpers run without a DOM and skip this.
if (typeof window !== "undefined") {
  await import("@testing-library/jest-dom/vitest");
  const { cleanup, configure } = await import("@testing-library/react");
  // The first visit to a lazily loaded screen compiles it; on a busy machine
  // that alone can outlast the default second of waiting.
  configure({ asyncUtilTimeout: 5_000 });
  afterEach(() => {
    cleanup();
    window.sessionStorage.clear();
  });
}
