// The tab stores that belong to one organisation: the Compare Tax Years tabs and the Markdown notes. A
// change of the active organisation without a reload starts both afresh, so that no tab of the old
// organisation stays behind with folders granted under it.

import { markdownTabStore } from "../../markdown/markdown_tabs";
import { tdrTabStore } from "../../reports/comparison_state";

export function resetOrganisationTabStores(): void {
  tdrTabStore.reset();
  markdownTabStore.reset();
}
