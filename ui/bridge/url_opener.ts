// Opening a web or mail address in the user's own programs, through the shell's URL opener. The page
// itself never navigates to an address it was handed.

import { invoke } from "./transport";

const OPENABLE_SCHEMES = new Set(["http:", "https:", "mailto:"]);

/** The address as it may be opened, or null for anything but a web or mail address. */
export function openableUrl(href: string | null | undefined): string | null {
  if (typeof href !== "string" || href.trim() === "") return null;
  let url: URL;
  try {
    url = new URL(href.trim());
  } catch {
    return null;
  }
  return OPENABLE_SCHEMES.has(url.protocol) ? url.href : null;
}

/** Opens the address with the system's default handler; rejects with the opener's refusal or failure. */
export async function openExternalUrlOrFail(href: string): Promise<void> {
  const url = openableUrl(href);
  if (url === null) throw new Error(`Not an address that can be opened: ${href}`);
  await invoke("plugin:opener|open_url", { url });
}

/** Opens the address with the system's default handler; answers whether it was handed over. */
export async function openExternalUrl(href: string): Promise<boolean> {
  if (openableUrl(href) === null) return false;
  try {
    await openExternalUrlOrFail(href);
    return true;
  } catch (error) {
    console.warn("[bridge] the URL opener refused", error);
    return false;
  }
}
