import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { downloadPdf, exportCsv, pdfFileName } from "./downloads";
import { MANUAL_TIME_DRAFT_KEY, signInDemo, signOut } from "./session";
import { apiPost, apiRequest, openExternal } from "./api-client";
import { NETWORK_MESSAGE, RequestError } from "./request-error";
import { reply } from "./reply";
import { acknowledgedReply as anyObject } from "./schemas/account";
import { z } from "zod";

const browser = { desktop: false };
const desktop = { desktop: true };
const UUID_V4 = /^[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}$/;

function reply200(body: unknown) {
  return new Response(JSON.stringify(body), { status: 200, headers: { "Content-Type": "application/json" } });
}

function respond(status: number, body: string) {
  return new Response(body, { status, headers: { "Content-Type": "application/json" } });
}

let fetchMock: ReturnType<typeof vi.fn>;
let invoke: ReturnType<typeof vi.fn>;

beforeEach(() => {
  fetchMock = vi.fn();
  vi.stubGlobal("fetch", fetchMock);
  invoke = vi.fn();
  vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
});
afterEach(() => {
  vi.unstubAllGlobals();
});

function sentRequest(call = 0) {
  const [path, init] = fetchMock.mock.calls[call] as [string, RequestInit];
  return { path, init, headers: init.headers as Record<string, string> };
}

describe("apiRequest in a browser", () => {
  it("sends a GET with cookies and no body or extra headers", async () => {
    fetchMock.mockResolvedValue(respond(200, '{"ok":true}'));
    await expect(apiRequest("/api/config", anyObject, {}, browser)).resolves.toEqual({ ok: true });
    const { path, init, headers } = sentRequest();
    expect(path).toBe("/api/config");
    expect(init).toMatchObject({ method: "GET", credentials: "include" });
    expect(init.body).toBeUndefined();
    expect(headers).toEqual({});
  });

  it("sends JSON and the idempotency key only when given", async () => {
    fetchMock.mockResolvedValue(respond(200, "{}"));
    await apiRequest("/api/v1/settings", anyObject, { method: "PUT", data: { name: "N" }, key: "k-1" }, browser);
    const { init, headers } = sentRequest();
    expect(init.body).toBe('{"name":"N"}');
    expect(headers).toEqual({ "Content-Type": "application/json", "Idempotency-Key": "k-1" });
  });

  it.each([
    ["an error envelope", respond(401, '{"error":{"code":"UNAUTHORIZED","message":"Sign in again."}}'), "UNAUTHORIZED", "Sign in again."],
    ["status 500 with a non-JSON body", respond(500, "<html>Bad gateway</html>"), "NETWORK", NETWORK_MESSAGE],
    ["an empty successful reply", new Response(null, { status: 204 }), "NETWORK", NETWORK_MESSAGE],
  ])("turns %s into a RequestError", async (_case, response, code, message) => {
    fetchMock.mockResolvedValue(response);
    const error = await apiRequest("/api/v1/snapshot", anyObject, {}, browser).catch((e: unknown) => e);
    expect(error).toBeInstanceOf(RequestError);
    expect(error).toMatchObject({ code, message });
  });

  it("reports a transport failure as unreachable", async () => {
    fetchMock.mockRejectedValue(new TypeError("Failed to fetch"));
    await expect(apiRequest("/api/config", anyObject, {}, browser)).rejects.toMatchObject({
      code: "NETWORK",
      message: NETWORK_MESSAGE,
    });
  });
});

describe("reading a reply by its schema", () => {
  const devices = reply(z.array(z.object({ id: z.string(), revoked_at: z.string().nullable() })), "connected devices");

  it.each([
    ["a browser", browser],
    ["the desktop", desktop],
  ])("in %s, a reply of another shape fails naming the data it should hold", async (_case, host) => {
    const wrong = [{ id: "d1", revoked_at: 0 }];
    fetchMock.mockResolvedValue(reply200(wrong));
    invoke.mockResolvedValue(wrong);
    const failure = await apiRequest("/api/v1/devices", devices, {}, host).catch((e: unknown) => e);
    expect(failure).toBeInstanceOf(RequestError);
    expect(failure).toMatchObject({
      code: "INVALID_REPLY",
      message: "The workspace sent connected devices in a form this version cannot read.",
    });
  });

  it("gives the parsed reply, without fields the schema does not name", async () => {
    fetchMock.mockResolvedValue(reply200([{ id: "d1", revoked_at: null, secret: "x" }]));
    await expect(apiRequest("/api/v1/devices", devices, {}, browser)).resolves.toEqual([{ id: "d1", revoked_at: null }]);
  });
});

describe("apiPost", () => {
  it("always sends a body and a fresh key per call", async () => {
    fetchMock.mockImplementation(async () => respond(200, "{}"));
    await apiPost("/api/v1/sessions/revoke", anyObject, undefined, undefined, browser);
    await apiPost("/api/v1/sessions/revoke", anyObject, undefined, undefined, browser);
    const first = sentRequest(0);
    const second = sentRequest(1);
    expect(first.init.method).toBe("POST");
    expect(first.init.body).toBe("{}");
    expect(first.headers["Idempotency-Key"]).toMatch(UUID_V4);
    expect(second.headers["Idempotency-Key"]).toMatch(UUID_V4);
    expect(first.headers["Idempotency-Key"]).not.toBe(second.headers["Idempotency-Key"]);
  });

  it("keeps a key it is given", async () => {
    fetchMock.mockResolvedValue(respond(200, "{}"));
    await apiPost("/api/v1/entries", anyObject, { projectId: "p" }, "draft-key", browser);
    expect(sentRequest().headers["Idempotency-Key"]).toBe("draft-key");
  });
});

describe("apiRequest in the desktop", () => {
  it("goes through api_request with null body and key when absent", async () => {
    invoke.mockResolvedValue({ mode: "demo" });
    await expect(apiRequest("/api/v1/snapshot?from=a&to=b", anyObject, {}, desktop)).resolves.toEqual({ mode: "demo" });
    expect(invoke).toHaveBeenCalledWith("api_request", {
      method: "GET",
      path: "/api/v1/snapshot?from=a&to=b",
      body: null,
      key: null,
    });
    expect(fetchMock).not.toHaveBeenCalled();
  });

  it("passes the body and key of a POST", async () => {
    invoke.mockResolvedValue({});
    await apiPost("/api/v1/timer", anyObject, { action: "pause", version: 2 }, "key-2", desktop);
    expect(invoke).toHaveBeenCalledWith("api_request", {
      method: "POST",
      path: "/api/v1/timer",
      body: { action: "pause", version: 2 },
      key: "key-2",
    });
  });

  it.each([
    ["an envelope string", '{"error":{"code":"UNAUTHORIZED","message":"Connect this desktop again."}}', "UNAUTHORIZED", "Connect this desktop again."],
    ["a plain message", "Invalid API path.", "NETWORK", "Invalid API path."],
    ["a worker's own message", "Native request task failed", "NETWORK", "Native request task failed"],
  ])("normalises a native failure given as %s", async (_case, failure, code, message) => {
    invoke.mockRejectedValue(failure);
    await expect(apiRequest("/api/config", anyObject, {}, desktop)).rejects.toMatchObject({ code, message });
  });
});

describe("session commands", () => {
  it("signs out in a browser by posting and forgets the manual-time draft", async () => {
    window.sessionStorage.setItem(MANUAL_TIME_DRAFT_KEY, "{}");
    fetchMock.mockResolvedValue(respond(200, "{}"));
    await signOut(browser);
    expect(sentRequest().path).toBe("/api/sign-out");
    expect(window.sessionStorage.getItem(MANUAL_TIME_DRAFT_KEY)).toBeNull();
  });

  it("signs out in the desktop through sign_out and forgets the draft", async () => {
    window.sessionStorage.setItem(MANUAL_TIME_DRAFT_KEY, "{}");
    invoke.mockResolvedValue(null);
    await signOut(desktop);
    expect(invoke).toHaveBeenCalledWith("sign_out", {});
    expect(window.sessionStorage.getItem(MANUAL_TIME_DRAFT_KEY)).toBeNull();
  });

  it("keeps the draft when signing out fails", async () => {
    window.sessionStorage.setItem(MANUAL_TIME_DRAFT_KEY, "{}");
    fetchMock.mockRejectedValue(new TypeError("offline"));
    await expect(signOut(browser)).rejects.toBeInstanceOf(RequestError);
    expect(window.sessionStorage.getItem(MANUAL_TIME_DRAFT_KEY)).toBe("{}");
  });

  it("starts the demo by the host's own route", async () => {
    fetchMock.mockResolvedValue(respond(200, '{"ok":true}'));
    await signInDemo(browser);
    expect(sentRequest().path).toBe("/api/demo/sign-in");
    invoke.mockResolvedValue(null);
    await signInDemo(desktop);
    expect(invoke).toHaveBeenCalledWith("demo_login", {});
  });

  it("opens outside links in a detached browser context or through open_url", async () => {
    const open = vi.spyOn(window, "open").mockReturnValue(null);
    await openExternal("https://connect.stripe.com/x", browser);
    expect(open).toHaveBeenCalledWith("https://connect.stripe.com/x", "_blank", "noopener,noreferrer");
    invoke.mockResolvedValue(null);
    await openExternal("https://connect.stripe.com/x", desktop);
    expect(invoke).toHaveBeenCalledWith("open_url", { url: "https://connect.stripe.com/x" });
  });
});

describe("exportCsv in a browser", () => {
  it("raises the envelope of a refused export", async () => {
    fetchMock.mockResolvedValue(respond(403, '{"error":{"code":"FORBIDDEN","message":"Not allowed."}}'));
    await expect(exportCsv("time", browser)).rejects.toMatchObject({ code: "FORBIDDEN", message: "Not allowed." });
    expect(sentRequest().path).toBe("/api/v1/exports/time");
  });

  it("saves a successful export under the kind's file name", async () => {
    fetchMock.mockResolvedValue(new Response("id,seconds\n", { status: 200 }));
    const createObjectURL = vi.fn(() => "blob:export");
    vi.stubGlobal("URL", Object.assign(URL, { createObjectURL, revokeObjectURL: vi.fn() }));
    let downloaded = "";
    const click = vi.spyOn(HTMLAnchorElement.prototype, "click").mockImplementation(function (this: HTMLAnchorElement) {
      downloaded = this.download;
    });
    await exportCsv("payments", browser);
    expect(click).toHaveBeenCalled();
    expect(downloaded).toBe("kestrum-payments.csv");
  });
});

describe("downloadPdf", () => {
  it.each<[string, string | null, string]>([
    ["the server's invoice name", 'attachment; filename="kestrum-invoice-INV-0001.pdf"', "kestrum-invoice-INV-0001.pdf"],
    ["a plain name instead of a path", 'attachment; filename="../../.profile"', "kestrum-invoice.pdf"],
    ["a plain name without a header", null, "kestrum-invoice.pdf"],
  ])("keeps %s", (_case, disposition, name) => {
    expect(pdfFileName(disposition)).toBe(name);
  });

  it("leaves saving to the desktop's dialog", async () => {
    invoke.mockResolvedValue(true);
    await downloadPdf("/api/portal/abc/pdf", desktop);
    expect(invoke).toHaveBeenCalledWith("export_pdf", { path: "/api/portal/abc/pdf" });
  });
});

