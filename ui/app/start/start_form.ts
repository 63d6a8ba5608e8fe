// The sign-in form as the page's first script paints it, before React and the views have loaded: the
// same elements, classes and texts as the sign-in view's first render, so that the view replaces it
// without a visible change. What the user does meanwhile is kept for the view: the typed values, the
// focused field and its selection, a submit, a press on the language menu's button.

import type { FlatMessages, TextKey } from "../languages/catalogue";

export interface StartFormDraft {
  email: string;
  password: string;
  focused: "email" | "password" | null;
  selection: readonly [number, number] | null;
  submitted: boolean;
  languageMenuPressed: boolean;
}

interface PaintedForm {
  root: HTMLElement;
  email: HTMLInputElement;
  password: HTMLInputElement;
  submitted: boolean;
  languageMenuPressed: boolean;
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

/** A link of the form before the router is there: the address changes in place, the router reads it at start. */
function link(href: string, text: string, className?: string): HTMLAnchorElement {
  const anchor = element("a", className === undefined ? { href } : { class: className, href }, text);
  anchor.addEventListener("click", (event) => {
    if (event.button !== 0 || event.metaKey || event.ctrlKey || event.shiftKey || event.altKey) return;
    event.preventDefault();
    window.history.pushState(null, "", href);
  });
  return anchor;
}

/**
 * Paints the sign-in form into `root` in the language whose texts are given. A missing text shows its
 * key, as the views do.
 */
export function paintStartForm(root: HTMLElement, messages: FlatMessages): void {
  const t = (key: TextKey) => messages[key] ?? key;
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
    "div",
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
  const state: PaintedForm = { root, email, password, submitted: false, languageMenuPressed: false };
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    state.submitted = true;
  });
  const pressLanguageMenu = () => {
    state.languageMenuPressed = true;
  };
  languageButton.addEventListener("pointerdown", (event) => event.button === 0 && pressLanguageMenu());
  languageButton.addEventListener("keydown", (event) => {
    if (event.key === "Enter" || event.key === " " || event.key === "ArrowDown") pressLanguageMenu();
  });
  root.replaceChildren(page);
  painted = state;
  taken = null;
}

function focusedField(form: PaintedForm): "email" | "password" | null {
  const active = form.root.ownerDocument.activeElement;
  if (active === form.email) return "email";
  if (active === form.password) return "password";
  return null;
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
  const focused = focusedField(form);
  const input = focused === null ? null : form[focused];
  taken = {
    email: form.email.value,
    password: form.password.value,
    focused,
    selection: input !== null && input.selectionStart !== null && input.selectionEnd !== null ? [input.selectionStart, input.selectionEnd] : null,
    submitted: form.submitted,
    languageMenuPressed: form.languageMenuPressed,
  };
  painted = null;
  return taken;
}

/** The view that took the draft is on screen: a view mounted later starts empty. */
export function releaseStartFormDraft(): void {
  painted = null;
  taken = null;
}
