// The notices a page test shows, read from their region as a screen reader reaches them.

import { screen, within } from "@testing-library/react";

function items(): HTMLElement[] {
  const region = screen.queryByRole("region", { name: /\(F8\)/ });
  return region === null ? [] : within(region).queryAllByRole("listitem");
}

/** The titles of the notices shown now, oldest first. */
export function noticeTitles(): (string | null)[] {
  return items().map((item) => item.querySelector(".toast-title")?.textContent ?? null);
}

/** The whole text of each notice shown now. */
export function noticeTexts(): string[] {
  return items().map((item) => item.textContent ?? "");
}
