// Addresses leave the application only through the shell's URL opener, which admits http, https,
// mailto and tel.

import { invoke } from "./transport";

const OPENABLE = /^(https?:|mailto:)/i;

/** Whether a link of page content may be handed to the opener. */
export function isOpenableUrl(url: string): boolean {
  return OPENABLE.test(url.trim());
}

export async function openUrl(url: string): Promise<void> {
  await invoke("plugin:opener|open_url", { url });
}
