// The sign-in form as the page's first script paints it, before React and the views have loaded: the
// same elements, classes and texts as the sign-in view's first render, so that the view replaces it
// without a visible change. What the user does meanwhile is kept for the view: the typed values, the
// focused field and its selection, a submit, a press on the language menu's button.

import type { StartFormTextKey, StartFormTexts } from "./start_form_keys";

/** Where an element sits below the form's outermost element: the child index at each level. */
export type ElementPath = readonly number[];

export interface StartFormPress {
  at: ElementPath;
  kind: "pointerdown" | "keydown";
  key?: string;
}

export interface StartFormDraft {
  email: string;
  password: string;
  /** The focused element, if it was one of the form's. */
  focused: ElementPath | null;
  selection: readonly [number, number] | null;
  submitted: boolean;
  /** A press on the language menu's button, which opens the menu once the view is there. */
  press: StartFormPress | null;
}

export interface PaintedForm {
  page: HTMLElement;
  email: HTMLInputElement;
  password: HTMLInputElement;
  submitted: boolean;
  press: StartFormPress | null;
}

let painted: PaintedForm | null = null;
let taken: StartFormDraft | null = null;

const SVG = "http://www.w3.org/2000/svg";

function element<K extends keyof HTMLElementTagNameMap>(
  tag: K,
  attributes: Record<string, string> = {},
  ...children: (Node | string)[]
): HTMLElementTagNameMap[K] {
  const node = document.createElement(tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

function svg(tag: string, attributes: Record<string, string>, ...children: Node[]): SVGElement {
  const node = document.createElementNS(SVG, tag);
  for (const [name, value] of Object.entries(attributes)) node.setAttribute(name, value);
  node.append(...children);
  return node;
}

function globeIcon(): SVGElement {
  return svg(
    "svg",
    { viewBox: "0 0 24 24", width: "18", height: "18", fill: "none", stroke: "currentColor", "stroke-width": "2", "aria-hidden": "true" },
    svg("circle", { cx: "12", cy: "12", r: "10" }),
    svg("path", { d: "M2 12h20M12 2a15 15 0 0 1 0 20M12 2a15 15 0 0 0 0 20" }),
  );
}

function field(id: "email" | "password", label: string, autoComplete: string): [HTMLElement, HTMLInputElement] {
  const input = element("input", {
    id,
    name: id,
    type: id,
    autocomplete: autoComplete,
    "aria-invalid": "false",
    value: "",
  });
  return [element("div", { class: "field" }, element("label", { for: id }, label), input), input];
}

/**
 * A link of the form before the router is there: the address changes in place and the router starts
 * there; the form is left, so nothing typed on it is carried anywhere.
 */
function link(href: string, text: string, className?: string): HTMLAnchorElement {
  const anchor = element("a", className === undefined ? { href } : { class: className, href }, text);
  anchor.addEventListener("click", (event) => {
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    window.history.pushState(null, "", href);
    releaseStartFormDraft();
  });
  return anchor;
}

function pathOf(page: Element, node: Element): ElementPath | null {
  const path: number[] = [];
  for (let at: Element | null = node; at !== page; at = at.parentElement) {
    if (at === null || at.parentElement === null) return null;
    path.unshift([...at.parentElement.children].indexOf(at));
  }
  return path;
}

function elementAt(page: Element, path: ElementPath): Element | null {
  let at: Element | null = page;
  for (const index of path) at = at?.children[index] ?? null;
  return at;
}

/**
 * Makes the sign-in form in the language whose texts are given, to be shown by `showStartForm`. A
 * missing text shows its key, as the views do.
 */
export function buildStartForm(messages: StartFormTexts): PaintedForm {
  const t = (key: StartFormTextKey) => messages[key] ?? key;
  const [emailField, email] = field("email", t("auth.email"), "email");
  const [passwordField, password] = field("password", t("auth.password"), "current-password");
  const languageButton = element(
    "button",
    { type: "button", class: "icon-button", "aria-haspopup": "menu", "aria-expanded": "false", "data-state": "closed" },
    globeIcon(),
    element("span", { class: "sr-only" }, t("common.switchLanguage")),
  );
  const form = element(
    "form",
    { novalidate: "" },
    emailField,
    passwordField,
    link("/forgot-password", t("auth.signIn.forgotPassword"), "auth-aside-link"),
    element("button", { type: "submit", class: "primary" }, t("auth.signIn.submit")),
  );
  const page = element(
    "main",
    { class: "auth-page" },
    element("div", { class: "auth-corner" }, element("div", { class: "choice-menu" }, languageButton)),
    element(
      "section",
      { class: "auth-card", "aria-labelledby": "auth-title" },
      element("h1", { id: "auth-title" }, t("auth.signIn.title")),
      element("p", { class: "auth-description" }, t("auth.signIn.description")),
      form,
      element("p", { class: "auth-switch" }, `${t("auth.signIn.noAccount")} `, link("/sign-up", t("auth.signIn.signUpLink"))),
    ),
  );
  const state: PaintedForm = { page, email, password, submitted: false, press: null };
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    state.submitted = true;
  });
  const at = () => pathOf(page, languageButton) ?? [];
  languageButton.addEventListener("pointerdown", (event) => {
    if (event.button === 0) state.press = { at: at(), kind: "pointerdown" };
  });
  languageButton.addEventListener("keydown", (event) => {
    // The keys that open the menu.
    if (event.key === "Enter" || event.key === " " || event.key === "ArrowDown") state.press = { at: at(), kind: "keydown", key: event.key };
  });
  return state;
}

/** Puts a made form into `root`, in place of what it shows: from here its draft is kept for the view. */
export function showStartForm(root: HTMLElement, form: PaintedForm): void {
  root.replaceChildren(form.page);
  painted = form;
  taken = null;
}

/** Makes the sign-in form and puts it into `root` at once. */
export function paintStartForm(root: HTMLElement, messages: StartFormTexts): void {
  showStartForm(root, buildStartForm(messages));
}

/**
 * What the user did in the painted form, for the sign-in view that replaces it. The first call reads the
 * form; later calls answer the same until `releaseStartFormDraft`, so a view rendered twice before it is
 * shown gets it both times. Null when no form was painted or its draft was released.
 */
export function takeStartFormDraft(): StartFormDraft | null {
  if (taken !== null) return taken;
  const form = painted;
  if (form === null) return null;
  const active = form.page.ownerDocument.activeElement;
  const focused = active !== null && form.page.contains(active) ? pathOf(form.page, active) : null;
  const input = active === form.email || active === form.password ? (active as HTMLInputElement) : null;
  taken = {
    email: form.email.value,
    password: form.password.value,
    focused,
    selection: selectionOf(input),
    submitted: form.submitted,
    press: form.press,
  };
  painted = null;
  return taken;
}

function selectionOf(input: HTMLInputElement | null): readonly [number, number] | null {
  try {
    // An e-mail field has no selection: it answers null, or throws in some engines.
    if (input === null || input.selectionStart === null || input.selectionEnd === null) return null;
    return [input.selectionStart, input.selectionEnd];
  } catch {
    return null;
  }
}

/** Puts the focus (and a field's selection) back on the element at the same place in the view's form. */
export function restoreStartFormFocus(page: Element, draft: StartFormDraft): void {
  if (draft.focused === null) return;
  const target = elementAt(page, draft.focused);
  if (!(target instanceof HTMLElement)) return;
  target.focus();
  if (draft.selection === null || !(target instanceof HTMLInputElement)) return;
  try {
    target.setSelectionRange(draft.selection[0], draft.selection[1]);
  } catch {
    // An e-mail field has no selection to set; the focus is what matters.
  }
}

/** Makes the press on the painted form's menu button again, on the view's button at the same place. */
export function replayStartFormPress(page: Element, draft: StartFormDraft): void {
  const press = draft.press;
  if (press === null) return;
  const target = elementAt(page, press.at);
  if (target === null) return;
  const event =
    press.kind === "keydown"
      ? new KeyboardEvent("keydown", { key: press.key ?? "", bubbles: true, cancelable: true })
      : typeof PointerEvent === "function"
        ? new PointerEvent("pointerdown", { bubbles: true, cancelable: true, button: 0, pointerType: "mouse" })
        : new MouseEvent("pointerdown", { bubbles: true, cancelable: true, button: 0 });
  target.dispatchEvent(event);
}

/** The view that took the draft is on screen: a view mounted later starts empty. */
export function releaseStartFormDraft(): void {
  painted = null;
  taken = null;
}
