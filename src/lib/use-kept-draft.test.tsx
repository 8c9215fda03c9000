import { act, renderHook } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { useKeptDraft } from "./use-kept-draft";

function setup(initial: { version: number; name: string }) {
  return renderHook(({ record }) => useKeptDraft(String(record.version), () => ({ name: record.name })), {
    initialProps: { record: initial },
  });
}

describe("useKeptDraft", () => {
  it("follows the record while the form is untouched", () => {
    const hook = setup({ version: 1, name: "web" });
    hook.rerender({ record: { version: 2, name: "web app" } });
    expect(hook.result.current.draft).toEqual({ name: "web app" });
    expect(hook.result.current.base).toBe("2");
    expect(hook.result.current.changedUnderneath).toBe(false);
  });

  it("keeps typed edits when the record changes underneath, and says so", () => {
    const hook = setup({ version: 1, name: "web" });
    act(() => hook.result.current.setDraft({ name: "typed" }));
    hook.rerender({ record: { version: 2, name: "renamed elsewhere" } });
    expect(hook.result.current.draft).toEqual({ name: "typed" });
    expect(hook.result.current.base).toBe("1");
    expect(hook.result.current.changedUnderneath).toBe(true);
    act(() => hook.result.current.discard());
    expect(hook.result.current.draft).toEqual({ name: "renamed elsewhere" });
    expect(hook.result.current.changedUnderneath).toBe(false);
  });

  it("follows the record again once the edits were saved", () => {
    const hook = setup({ version: 1, name: "web" });
    act(() => hook.result.current.setDraft({ name: "typed" }));
    act(() => hook.result.current.markSaved({ name: "typed" }));
    hook.rerender({ record: { version: 2, name: "typed" } });
    expect(hook.result.current.changedUnderneath).toBe(false);
    expect(hook.result.current.base).toBe("2");
  });

  it("ignores a refresh that changes nothing", () => {
    const hook = setup({ version: 1, name: "web" });
    act(() => hook.result.current.setDraft((draft) => ({ ...draft, name: `${draft.name}!` })));
    hook.rerender({ record: { version: 1, name: "web" } });
    expect(hook.result.current.draft).toEqual({ name: "web!" });
    expect(hook.result.current.changedUnderneath).toBe(false);
  });
});
