// What the chat view needs of its conversation's file bank.

import type { ReactNode } from "react";

import type { FileBankState } from "../file-bank/state";

export interface ChatFileBank {
  state: FileBankState;
  /** The bank can take files (the background processing is ready). */
  enabled: boolean;
  addFiles(): void;
  addFolder(): void;
  /** The bank's panel and its folder-review dialog, shown above the transcript. */
  panel?: ReactNode;
}
