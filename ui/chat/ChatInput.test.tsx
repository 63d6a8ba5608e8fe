// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import { useState } from "react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../core/languages";
import { stubBrowserGaps } from "../test-support/page_providers";
import { BUILT_IN_MODEL_ROWS, modelOptionsOf } from "../assistant/models/model_registry";
import { ChatInput, clampInputHeight, inputMaxHeight, type ChatInputProps } from "./ChatInput";

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

function Harness(props: Partial<ChatInputProps> & { initial?: string; onSend?: (text: string) => void }) {
  const [value, setValue] = useState(props.initial ?? "");
  return (
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ChatInput
        value={value}
        onChange={setValue}
        onSend={props.onSend ?? (() => {})}
        onStop={props.onStop ?? (() => {})}
        isLoading={props.isLoading ?? false}
        disabled={props.disabled ?? false}
        sendBlocked={props.sendBlocked ?? false}
        hasQueuedMessages={props.hasQueuedMessages ?? false}
        mode="organize"
        onModeChange={() => {}}
        models={modelOptionsOf(BUILT_IN_MODEL_ROWS)}
        modelId="sonnet-4-6"
        onModelChange={props.onModelChange ?? (() => {})}
        showMeter={props.showMeter ?? false}
        contextUsed={props.contextUsed ?? 0}
        contextTotal={props.contextTotal ?? 1_000_000}
        fileBankEnabled={props.fileBankEnabled ?? true}
        onAddFiles={props.onAddFiles ?? (() => {})}
        onAddFolder={props.onAddFolder ?? (() => {})}
      />
    </MessageProvider>
  );
}

const box = () => screen.getByRole("textbox") as HTMLTextAreaElement;

describe("chat input", () => {
  it("sends on Enter and by the button, breaks the line on Shift+Enter, and never sends a blank text", () => {
    const onSend = vi.fn();
    render(<Harness initial="Sort the 1099s" onSend={onSend} />);
    fireEvent.keyDown(box(), { key: "Enter", shiftKey: true });
    expect(onSend).not.toHaveBeenCalled();
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenLastCalledWith("Sort the 1099s");
    fireEvent.click(screen.getByRole("button", { name: "Send" }));
    expect(onSend).toHaveBeenCalledTimes(2);

    fireEvent.change(box(), { target: { value: "   \n " } });
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledTimes(2);
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", true);
  });

  it.each([
    ["the file bank is still taking in files", { sendBlocked: true }],
    ["the native side is not ready", { disabled: true }],
  ])("refuses to send while %s", (_case, props) => {
    const onSend = vi.fn();
    render(<Harness initial="Rename them" onSend={onSend} {...props} />);
    fireEvent.keyDown(box(), { key: "Enter" });
    fireEvent.submit(box().closest("form")!);
    expect(onSend).not.toHaveBeenCalled();
    expect(screen.getByRole("button", { name: "Send" })).toHaveProperty("disabled", true);
  });

  it("asks for a correction during a run, offers Stop instead of Send and locks the pickers and the attach menu", () => {
    const onStop = vi.fn();
    const onSend = vi.fn();
    render(<Harness isLoading hasQueuedMessages onStop={onStop} onSend={onSend} initial="only 2025" />);
    expect(box().placeholder).toBe("Add a correction…");
    expect(screen.queryByRole("button", { name: "Send" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Stop" }));
    expect(onStop).toHaveBeenCalledOnce();
    // A correction is still sent by Enter.
    fireEvent.keyDown(box(), { key: "Enter" });
    expect(onSend).toHaveBeenCalledWith("only 2025");
    expect(screen.getByText("Message queued")).toBeTruthy();
    for (const name of ["Mode", "Select model"]) expect(screen.getByRole("combobox", { name })).toHaveProperty("disabled", true);
    expect(screen.getByRole("button", { name: "Attach" })).toHaveProperty("disabled", true);
  });

  it("offers Add Files and Add Folder only while the file bank is enabled", async () => {
    stubBrowserGaps();
    const user = userEvent.setup();
    const onAddFolder = vi.fn();
    const { unmount } = render(<Harness onAddFolder={onAddFolder} />);
    await user.click(screen.getByRole("button", { name: "Attach" }));
    await user.click(screen.getByRole("menuitem", { name: "Add Folder" }));
    expect(onAddFolder).toHaveBeenCalledOnce();
    expect(screen.queryByRole("menu")).toBeNull();
    unmount();
    render(<Harness fileBankEnabled={false} />);
    expect(screen.queryByRole("button", { name: "Attach" })).toBeNull();
  });

  describe("the attach menu by keyboard", () => {
    it.each([
      ["Enter opens on the first entry; Enter picks it", ["{Enter}", "{Enter}"], "files"],
      ["the down arrow moves to the second entry", ["{Enter}", "{ArrowDown}", "{Enter}"], "folder"],
      ["moving past the last entry stays on it", ["{ArrowDown}", "{ArrowDown}", "{ArrowDown}", "{ArrowDown}", " "], "folder"],
      ["the up arrow comes back", ["{Enter}", "{ArrowDown}", "{ArrowUp}", "{Enter}"], "files"],
      ["Escape closes without choosing", ["{Enter}", "{Escape}"], null],
    ] as const)("%s", async (_case, keys, picked) => {
      stubBrowserGaps();
      const user = userEvent.setup();
      const onAddFiles = vi.fn();
      const onAddFolder = vi.fn();
      render(<Harness onAddFiles={onAddFiles} onAddFolder={onAddFolder} />);
      const attach = screen.getByRole("button", { name: "Attach" });
      act(() => attach.focus());
      for (const key of keys) await user.keyboard(key);
      expect(screen.queryByRole("menu")).toBeNull();
      expect(onAddFiles).toHaveBeenCalledTimes(picked === "files" ? 1 : 0);
      expect(onAddFolder).toHaveBeenCalledTimes(picked === "folder" ? 1 : 0);
      if (picked === null) expect(document.activeElement).toBe(attach);
    });
  });

  it("shows the analyse mode as coming soon and the meter's tokens as its label", () => {
    render(<Harness showMeter contextUsed={12345} contextTotal={1_000_000} />);
    const analyze = screen.getByRole("option", { name: "Analyze (Coming soon)" }) as HTMLOptionElement;
    expect(analyze.disabled).toBe(true);
    expect(screen.getByRole("img").getAttribute("aria-label")).toBe("12,345 / 1,000,000 input tokens (last model request)");
  });

  it.each([
    { used: 0, shown: 0 },
    { used: 1_200, shown: 0.03 },
    { used: 500_000, shown: 0.5 },
    { used: 2_000_000, shown: 1 },
  ])("draws $used of 1,000,000 tokens as a pie filled to $shown, never as an almost empty ring", ({ used, shown }) => {
    render(<Harness showMeter contextUsed={used} contextTotal={1_000_000} />);
    const fill = document.querySelector(".context-meter-fill")!;
    const radius = Number(fill.getAttribute("r"));
    // The fill's stroke is as wide as the wedge's circle: a pie from the centre, not a thin line round it.
    expect(Number(fill.getAttribute("stroke-width"))).toBeCloseTo(2 * radius);
    const [dash, gap] = fill.getAttribute("stroke-dasharray")!.split(" ").map(Number) as [number, number];
    expect(dash / gap).toBeCloseTo(shown);
  });

  it("keeps the input's height between 112 pixels and half the window, at most 480", () => {
    expect(inputMaxHeight(1200)).toBe(480);
    expect(inputMaxHeight(600)).toBe(300);
    expect(clampInputHeight(90, 1200)).toBe(112);
    expect(clampInputHeight(700, 700)).toBe(350);
    // The handle's arrow keys move it by 24 pixels.
    render(<Harness />);
    const handle = screen.getByRole("separator");
    const start = Number(handle.getAttribute("aria-valuenow"));
    fireEvent.keyDown(handle, { key: "ArrowUp" });
    expect(Number(handle.getAttribute("aria-valuenow"))).toBe(Math.min(start + 24, inputMaxHeight(window.innerHeight)));
    fireEvent.keyDown(handle, { key: "ArrowDown" });
    fireEvent.keyDown(handle, { key: "ArrowDown" });
    expect(Number(handle.getAttribute("aria-valuenow"))).toBe(Math.max(112, Math.min(start + 24, inputMaxHeight(window.innerHeight)) - 48));
  });
});
