// Whether the Organize Files view holds unsaved review work for a plan; the view registers the lookup.
// Applying from the chat card then leaves the plan to the view instead of running over its edits.

type DraftLookup = (toolCallId: string) => boolean;

let lookup: DraftLookup | undefined;

export function registerOrganizeDraftLookup(next: DraftLookup): () => void {
  lookup = next;
  return () => {
    if (lookup === next) lookup = undefined;
  };
}

export function hasOrganizeDraft(toolCallId: string): boolean {
  return lookup?.(toolCallId) ?? false;
}
