import { screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { afterEach, describe, expect, it, vi } from "vitest";
import SignIn from "./SignIn";
import { fakeServer, json, renderWithClient } from "../test/render";

// What the server's configuration read answers: Google sign-in is not built on it.
const config = { appUrl: "https://work.example/", googleEnabled: false, demoEnabled: false, aiAvailable: false };

afterEach(() => vi.unstubAllGlobals());

describe("the sign-in screen", () => {
  it("in the desktop offers the browser and a token, never e-mail or Google", async () => {
    // The configuration read is the request layer's business; only the commands matter here.
    fakeServer({ "GET /api/config": () => json(200, { ...config, demoEnabled: false }) });
    const invoke = vi.fn(async () => null);
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
    const onSignedIn = vi.fn(async () => {});
    renderWithClient(<SignIn pathname="/today" onSignedIn={onSignedIn} desktop />);

    const token = await screen.findByLabelText("Desktop connection token");
    expect(token).toHaveAttribute("type", "password");
    expect(token).toHaveAttribute("autocomplete", "off");
    expect(token).toHaveAccessibleDescription("After signing in, create a desktop token in the browser.");
    expect(screen.queryByLabelText("Your email")).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Continue with Google" })).not.toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Explore the demo workspace" })).not.toBeInTheDocument();

    await userEvent.type(token, "ks_abc");
    await userEvent.click(screen.getByRole("button", { name: "Connect this desktop" }));
    expect(invoke).toHaveBeenCalledWith("connect_device", { token: "ks_abc" });
    expect(onSignedIn).toHaveBeenCalled();
    expect(token).toHaveValue("");

    await userEvent.click(screen.getByRole("button", { name: "Sign in through your browser" }));
    expect(invoke).toHaveBeenCalledWith("open_url", { url: "https://work.example/connect" });
  });

  it("shows the desktop's own refusal under the form and keeps the token", async () => {
    const invoke = vi.fn(async (command: string) => {
      // The bridge rejects with the command's message as a string.
      if (command === "connect_device") throw "Paste a desktop connection token from your signed-in workspace.";
      return null;
    });
    vi.stubGlobal("__KESTRUM_NATIVE__", { invoke });
    fakeServer({ "GET /api/config": () => json(200, config) });
    renderWithClient(<SignIn pathname="/today" onSignedIn={async () => {}} desktop />);
    const token = await screen.findByLabelText("Desktop connection token");
    await userEvent.type(token, "nope");
    await userEvent.click(screen.getByRole("button", { name: "Connect this desktop" }));
    expect(await screen.findByRole("alert")).toHaveTextContent("Paste a desktop connection token from your signed-in workspace.");
    expect(token).toHaveValue("nope");
  });

  it("in a browser sends a sign-in link back to the page it came from", async () => {
    const server = fakeServer({
      "GET /api/config": () => json(200, { ...config, demoEnabled: true }),
      "POST /api/auth/sign-in/magic-link": () => json(200, { ok: true }),
    });
    renderWithClient(<SignIn pathname="/connect" onSignedIn={async () => {}} desktop={false} />);
    // The demo offer shows once the configuration has arrived; Google never does.
    expect(await screen.findByRole("button", { name: "Explore the demo workspace" })).toBeInTheDocument();
    expect(screen.queryByRole("button", { name: "Continue with Google" })).not.toBeInTheDocument();
    expect(screen.queryByLabelText("Desktop connection token")).not.toBeInTheDocument();
    await userEvent.type(screen.getByLabelText("Your email"), "avery@lane.example");
    await userEvent.click(screen.getByRole("button", { name: "Send me a sign-in link" }));
    expect(await screen.findByText("Check your inbox.")).toBeInTheDocument();
    expect(
      screen.getByText("A single-use sign-in link is on its way to avery@lane.example. It expires in ten minutes."),
    ).toBeInTheDocument();
    expect(server.calls.at(-1)?.body).toEqual({
      email: "avery@lane.example",
      callbackURL: "/connect",
      newUserCallbackURL: "/onboard",
    });
    await userEvent.click(screen.getByRole("button", { name: "Use a different email" }));
    expect(screen.getByLabelText("Your email")).toBeInTheDocument();
  });
});
