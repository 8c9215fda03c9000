// @vitest-environment node
import { describe, expect, it } from "vitest";
import { ADD_A_NOTE, DESCRIPTION_STYLES, describeBranch, redactText } from "./describe-branch";

describe("redactText", () => {
  it.each([
    ["control characters become spaces", "fix\tlogin\u0007page\u007f", "fix login page"],
    ["payment secret key", "use sk_live_51HxQ2kLmN0pQrStUv here", "use [redacted] here"],
    ["payment publishable test key", "pk_test_TYooMQauvdEDq54NiTphI7jx", "[redacted]"],
    ["classic access token", "ghp_0123456789abcdefghijABCDEFGHIJ012345 leaked", "[redacted] leaked"],
    ["fine-grained access token", "github_pat_11ABCDEFG0_abcdefXYZ0123", "[redacted]"],
    ["AI provider key", "key sk-proj-AbCdEfGhIjKlMnOpQrStUvWx_yz", "key [redacted]"],
    ["a short sk- word stays", "feature/sk-learn-upgrade", "feature/sk-learn-upgrade"],
    ["password with colon", "PASSWORD: hunter2 done", "[redacted credential] done"],
    ["api key with underscore", "api_key=abc123", "[redacted credential]"],
    ["apikey in any case", "ApiKey = abc123", "[redacted credential]"],
    ["api-key with hyphen", "api-key:abc", "[redacted credential]"],
    ["credential word inside a name", "db_password=abc", "db_[redacted credential]"],
    ["token without a separator stays", "token refresh flow", "token refresh flow"],
    ["http link up to whitespace", "see http://example.com/a?b=c now", "see [link omitted] now"],
    ["https link", "HTTPS://example.com/x", "[link omitted]"],
    ["trimmed", "  spaced  ", "spaced"],
  ])("%s", (_name, text, expected) => {
    expect(redactText(text)).toBe(expected);
  });
});

describe("describeBranch", () => {
  it.each([
    ["feature/client-a-login_page", "concise", "Work on client a login page."],
    ["feature/client-a-login_page", "professional", "Worked on client a login page; review and confirm the scope of work."],
    [
      "fix/tax--rounding",
      "detailed",
      "Development work related to tax rounding. Review the session evidence and add confirmed changes or testing details.",
    ],
    [
      "feature/client-a-login_page",
      "technical",
      "Development activity on branch feature/client-a-login_page; scope and outcome to be confirmed.",
    ],
    ["chore/feature/nested", "concise", "Work on feature/nested."],
    ["release/1.4", "concise", "Work on release/1.4."],
    ["docs-http://example.com/page", "concise", "Work on docs [link omitted]."],
    ["unknown style falls back", "fancy", "Worked on unknown style falls back; review and confirm the scope of work."],
  ])("describes %s in the %s style", (branch, style, expected) => {
    expect(describeBranch(branch, style)).toBe(expected);
  });

  it.each(["main", "master", "HEAD", "", "feature/main", "  "])("asks for a note for the branch %j in every style", (branch) => {
    for (const style of DESCRIPTION_STYLES) expect(describeBranch(branch, style)).toBe(ADD_A_NOTE);
  });

  it("prefers a note, redacted and cut to 2,000 characters", () => {
    expect(describeBranch("feature/x", "concise", " Fixed token: abc ")).toBe("Fixed [redacted credential]");
    expect(describeBranch("feature/x", "concise", "a".repeat(2500))).toHaveLength(2000);
    expect(describeBranch("feature/x", "concise", "   ")).toBe("Work on x.");
  });

  it("cuts the branch topic to 150 characters without splitting a character", () => {
    const topic = `${"a".repeat(149)}😀tail`;
    expect(describeBranch(`feature/${topic}`, "concise")).toBe(`Work on ${"a".repeat(149)}.`);
  });
});
