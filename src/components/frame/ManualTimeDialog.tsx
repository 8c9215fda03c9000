import { lazy } from "react";

/** The manual-time form, loaded when the shortcut or the palette first asks for it. */
export const ManualTimeDialog = lazy(() =>
  import("../manual-time/ManualTimeDialog").then((module) => ({ default: module.ManualTimeDialog })),
);
