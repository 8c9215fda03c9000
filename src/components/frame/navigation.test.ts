// @vitest-environment node
import { describe, expect, it } from "vitest";
import { activeNavPath, pageTitle, resolveRoute } from "./navigation";

describe("routes inside the frame", () => {
  it.each([
    ["/", "today", undefined, "today", "Today"],
    ["/today", "today", undefined, "today", "Today"],
    ["/clients/c-7", "clients", "c-7", "clients", "Clients"],
    ["/projects", "projects", undefined, "projects", "Projects"],
    ["/invoice/inv-1", "invoice", "inv-1", "billing", "Invoice"],
    ["/invoice", "today", undefined, "today", "Today"],
    ["/close", "close", undefined, "billing", "Friday Close"],
    ["/settings", "settings", undefined, undefined, "Settings"],
    ["/somewhere/else", "today", undefined, "today", "Today"],
  ])("%s shows %s (id %s), marks %s and is titled %s", (path, screen, id, active, title) => {
    const route = resolveRoute(path);
    expect(route).toEqual({ screen, id });
    expect(activeNavPath(route.screen)).toBe(active);
    expect(pageTitle(route.screen)).toBe(title);
  });
});
