// Plain text to the clipboard: the shell's clipboard service in the shell, the browser's otherwise.

import { invoke, isNativeShell } from "../bridge/transport";

export async function copyText(text: string): Promise<void> {
  if (isNativeShell()) {
    await invoke("plugin:clipboard-manager|write_text", { text });
    return;
  }
  if (typeof navigator === "undefined" || navigator.clipboard === undefined) throw new Error("No clipboard is available");
  await navigator.clipboard.writeText(text);
}
