// axe-core over what a page test rendered: the violations a screen-reader or keyboard user would meet.
// Colour contrast needs a layout engine, which the test document lacks; the window tests check it.

import axe from "axe-core";

export interface AxeFinding {
  id: string;
  impact: string;
  targets: string[];
}

const GRAVE = new Set(["serious", "critical"]);

/** The violations of impact "serious" or worse under `root` (the whole document unless given). */
export async function graveAxeViolations(root: Element = document.body): Promise<AxeFinding[]> {
  const result = await axe.run(root, { rules: { "color-contrast": { enabled: false } }, resultTypes: ["violations"] });
  return result.violations
    .filter((violation) => GRAVE.has(violation.impact ?? ""))
    .map((violation) => ({
      id: violation.id,
      impact: violation.impact ?? "",
      targets: violation.nodes.map((node) => node.target.join(" ")),
    }));
}
