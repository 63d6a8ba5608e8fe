// The review list's keyboard map. Only the decision lives here; the screen carries it out.

export type ListKeyAction =
  | { readonly type: "move"; readonly by: 1 | -1; readonly extend: boolean }
  | { readonly type: "toggleSelection" }
  | { readonly type: "selectAll" }
  | { readonly type: "clearSelection" }
  | { readonly type: "accept" }
  | { readonly type: "dismiss" }
  | { readonly type: "undo" }
  | { readonly type: "edit" }
  | { readonly type: "acceptAll" }
  | { readonly type: "apply" }
  | { readonly type: "openPress" };

export interface KeyInput {
  readonly key: string;
  readonly ctrlKey?: boolean;
  readonly metaKey?: boolean;
  readonly shiftKey?: boolean;
  readonly altKey?: boolean;
}

/** The action of a key press in the list scope, or none; the caller ignores keys while editing or disabled. */
export function listKeyAction(input: KeyInput): ListKeyAction | undefined {
  const command = Boolean(input.ctrlKey || input.metaKey);
  const shift = Boolean(input.shiftKey);
  if (input.altKey) return undefined;
  const key = input.key.length === 1 ? input.key.toLowerCase() : input.key;
  if (command) {
    if (key === "Enter") return { type: "apply" };
    if (key === "a") return shift ? { type: "acceptAll" } : { type: "selectAll" };
    return undefined;
  }
  switch (key) {
    case "j":
    case "ArrowDown":
      return { type: "move", by: 1, extend: shift };
    case "k":
    case "ArrowUp":
      return { type: "move", by: -1, extend: shift };
    case "x":
      return shift ? { type: "clearSelection" } : { type: "toggleSelection" };
    case "Enter":
      return { type: "toggleSelection" };
    case "a":
      return shift ? { type: "selectAll" } : undefined;
    case "Escape":
      return { type: "clearSelection" };
    case "y":
      return { type: "accept" };
    case "n":
      return { type: "dismiss" };
    case "u":
      return { type: "undo" };
    case "e":
      return { type: "edit" };
    case "o":
      return { type: "openPress" };
    default:
      return undefined;
  }
}

export const OPEN_DOUBLE_PRESS_MS = 500;

/** Tells a second O within 500 ms of the first; the clock is the caller's. */
export function createDoublePress(windowMs = OPEN_DOUBLE_PRESS_MS) {
  let last: number | undefined;
  return (now: number): boolean => {
    if (last !== undefined && now - last <= windowMs) {
      last = undefined;
      return true;
    }
    last = now;
    return false;
  };
}
