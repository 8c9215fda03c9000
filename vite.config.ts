import { defineConfig } from "vitest/config";

// No React plugin: the JSX of .tsx files is compiled by Oxc with the automatic
// runtime, and Fast Refresh is not needed for this project's workflow.
export default defineConfig({
  oxc: {
    jsx: { runtime: "automatic", importSource: "react" },
  },
  build: {
    outDir: "dist",
    emptyOutDir: true,
    target: "es2022",
    sourcemap: false,
    rolldownOptions: {
      onwarn(warning, warn) {
        // lucide-react marks its modules "use client" for server components; harmless in a SPA.
        if (warning.code === "MODULE_LEVEL_DIRECTIVE") return;
        warn(warning);
      },
    },
  },
  test: {
    environment: "jsdom",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["src/test/setup.ts"],
    restoreMocks: true,
    // Component tests type and click like a person; a busy two-core machine needs the room.
    testTimeout: 20_000,
  },
});
