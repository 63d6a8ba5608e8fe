// The hidden window an export document is printed from, through the shell's web-view and resource services.

import { invoke } from "../../bridge";

export interface ExportWindowHandle {
  label: string;
  close(): Promise<void>;
}

export interface ExportWindowOptions {
  label: string;
  url: string;
  title: string;
  width: number;
  height: number;
  visible: boolean;
}

/** The asset-protocol address of a file of the export folder. */
export function assetUrl(path: string): string {
  return `asset://localhost/${encodeURIComponent(path)}`;
}

/** Resolves once the shell has made the window; rejects with the shell's error. */
export async function createExportWindow(options: ExportWindowOptions): Promise<ExportWindowHandle> {
  const answer = await invoke<{ label: string; rid: number }>("plugin:webview|create_webview_window", { options });
  return {
    label: answer.label,
    close: async () => {
      await invoke("plugin:resources|close", { rid: answer.rid });
    },
  };
}
