// @vitest-environment node
import { describe, expect, it } from "vitest";
import { DOLLARS_MESSAGE } from "../../lib/format";
import { clientBody, formFromClient, type ClientForm } from "./client-form";

const form = (overrides: Partial<ClientForm> = {}): ClientForm => ({
  name: " Northstar ",
  email: " billing@northstar.example ",
  address: "",
  rate: "",
  paymentTerms: "14",
  ...overrides,
});

describe("clientBody", () => {
  it("sends a new client without a colour, on the workspace's default rate", () => {
    expect(clientBody(form())).toEqual({
      currency: "USD",
      name: "Northstar",
      email: "billing@northstar.example",
      address: "",
      defaultRate: null,
      paymentTerms: 14,
    });
  });

  it("sends an edit with the client's unchanged colour and its rate in cents", () => {
    expect(clientBody(form({ rate: "150.5", paymentTerms: "0" }), "#123abc")).toMatchObject({
      defaultRate: 15050,
      paymentTerms: 0,
      color: "#123abc",
    });
  });

  it.each([
    ["a rate in the wrong form", { rate: "1.234" }, DOLLARS_MESSAGE],
    ["a blank name", { name: "  " }, "name"],
    ["an address that is not an email", { email: "northstar" }, "email"],
  ])("refuses %s", (_case, overrides, message) => {
    expect(() => clientBody(form(overrides))).toThrow(message);
  });

  it("reads a client back into the form", () => {
    const client = { name: "Northstar", email: "a@b.example", address: "1 Main St", default_rate: 12500, payment_terms: 30 };
    expect(formFromClient(client, 45)).toEqual({ name: "Northstar", email: "a@b.example", address: "1 Main St", rate: "125.00", paymentTerms: "30" });
  });

  it("starts a new client on the workspace's payment terms", () => {
    expect(formFromClient(undefined, 45).paymentTerms).toBe("45");
  });
});
