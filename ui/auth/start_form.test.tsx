// @vitest-environment jsdom
// The sign-in form the first script paints is the sign-in view's first render, element for element, in
// every language, and what the user does on it before the view arrives is carried over to the view.
import { act, cleanup, render, screen } from "@testing-library/react";
import { renderToStaticMarkup } from "react-dom/server";
import { MemoryRouter, Route, Routes } from "react-router-dom";
import { afterAll, afterEach, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

import { standInBackend } from "../test-support/stand_in_backend";
import { LOCALES, LocaleProvider, MessageProvider, messagesOf, type Locale } from "../core/languages";
import { AuthProvider } from "../core/session/AuthProvider";
import { ThemeProvider } from "../core/theme";
import { ToastHost } from "../core/ui/toast";
import { stubBrowserGaps } from "../test-support/page_providers";
import { SignInView } from "./SignInView";
import { buildStartForm, paintStartForm, releaseStartFormDraft, showStartForm, takeStartFormDraft } from "./start_form";
import { startFormTexts } from "./start_form_texts";

function SignInPage({ locale }: { locale: Locale }) {
  return (
    <LocaleProvider>
      <AuthProvider>
        <MessageProvider locale={locale} messages={messagesOf(locale)}>
          <ThemeProvider defaultTheme="system">
            <ToastHost>
              <MemoryRouter initialEntries={["/sign-in"]}>
                <Routes>
                  <Route path="/sign-in" element={<SignInView />} />
                  <Route path="/forgot-password" element={<p>reset</p>} />
                </Routes>
              </MemoryRouter>
            </ToastHost>
          </ThemeProvider>
        </MessageProvider>
      </AuthProvider>
    </LocaleProvider>
  );
}

/** An element as tag, attributes in name order and children, so that two trees compare apart from attribute order. */
function shape(node: Node): unknown {
  if (node.nodeType === Node.TEXT_NODE) return node.textContent;
  const el = node as Element;
  const attributes = [...el.attributes]
    // The menu's generated id differs by render; it names nothing in the painted form.
    .filter((a) => !(a.name === "id" && a.value.startsWith("radix-")))
    .map((a) => `${a.name}=${a.value}`)
    .sort();
  // Adjacent texts are one text once painted.
  el.normalize();
  return { tag: el.tagName.toLowerCase(), attributes, children: [...el.childNodes].map(shape) };
}

function viewFirstRender(locale: Locale): Element {
  const holder = document.createElement("div");
  holder.innerHTML = renderToStaticMarkup(<SignInPage locale={locale} />);
  return holder.querySelector(".auth-page")!;
}

/** The form as the first script paints it, with the texts the build gave it. */
function paintedForm(locale: Locale): Element {
  const holder = document.createElement("div");
  paintStartForm(holder, startFormTexts(locale));
  releaseStartFormDraft();
  return holder.querySelector(".auth-page")!;
}

beforeAll(() => {
  const { url, publishableKey } = standInBackend();
  vi.stubEnv("VITE_SUPABASE_URL", url);
  vi.stubEnv("VITE_SUPABASE_PUBLISHABLE_KEY", publishableKey);
  vi.stubEnv("VITE_WEB_APP_URL", "https://app.example.test/");
  stubBrowserGaps();
});

beforeEach(() => window.localStorage.clear());

afterEach(() => {
  vi.restoreAllMocks();
  cleanup();
  releaseStartFormDraft();
  document.body.replaceChildren();
});

afterAll(async () => {
  const { backend } = await import("../core/backend/client");
  await backend().auth.stopAutoRefresh();
  vi.unstubAllEnvs();
});

describe("the painted sign-in form", () => {
  it.each(LOCALES.map((l) => l.code))("is the sign-in view's first render in %s", (locale) => {
    // The router's links warn that layout effects do not run on a server render, which is the point here.
    vi.spyOn(console, "error").mockImplementation(() => {});
    window.localStorage.setItem("app-locale", locale);
    const view = viewFirstRender(locale);
    expect(view.querySelector("#email")).not.toBeNull();
    expect(shape(paintedForm(locale))).toEqual(shape(view));
  });

  it("shows a text's key where the catalogue lacks it, as the views do", () => {
    const holder = document.createElement("div");
    paintStartForm(holder, {});
    expect(holder.querySelector("h1")?.textContent).toBe("auth.signIn.title");
  });

  it("follows its links in place, without loading another page", () => {
    window.history.replaceState(null, "", "/sign-in");
    const root = document.createElement("div");
    document.body.append(root);
    paintStartForm(root, messagesOf("en"));
    const link = root.querySelector<HTMLAnchorElement>("a.auth-aside-link")!;
    const followed = link.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }));
    expect(followed).toBe(false);
    expect(window.location.pathname).toBe("/forgot-password");
    // A click with a modifier is the browser's own.
    const withModifier = root.querySelector<HTMLAnchorElement>(".auth-switch a")!;
    withModifier.addEventListener("click", (e) => e.preventDefault());
    withModifier.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0, ctrlKey: true }));
    expect(window.location.pathname).toBe("/forgot-password");
  });
});

describe("the draft of the painted form", () => {
  function paintAndUse() {
    const root = document.createElement("div");
    document.body.append(root);
    paintStartForm(root, messagesOf("en"));
    const email = root.querySelector<HTMLInputElement>("#email")!;
    const password = root.querySelector<HTMLInputElement>("#password")!;
    email.value = "not-an-address";
    password.value = "secret-words";
    password.focus();
    password.setSelectionRange(2, 5);
    root.querySelector("form")!.dispatchEvent(new Event("submit", { bubbles: true, cancelable: true }));
    return root;
  }

  it("holds the values, the focus and its selection and the submit, the same for every take until released", () => {
    paintAndUse();
    const draft = takeStartFormDraft();
    expect(draft).toEqual({
      email: "not-an-address",
      password: "secret-words",
      // The section's form's second field's input.
      focused: [1, 2, 1, 1],
      selection: [2, 5],
      submitted: true,
      press: null,
    });
    expect(takeStartFormDraft()).toBe(draft);
    releaseStartFormDraft();
    expect(takeStartFormDraft()).toBeNull();
  });

  it("is nothing when no form was painted", () => {
    expect(takeStartFormDraft()).toBeNull();
  });

  it("is kept only once a made form is shown: a form left unshown gives the view nothing", () => {
    const root = document.createElement("div");
    const form = buildStartForm(startFormTexts("en"));
    form.page.querySelector<HTMLInputElement>("#email")!.value = "typed@example.test";
    expect(takeStartFormDraft()).toBeNull();
    expect(root.childElementCount).toBe(0);
    showStartForm(root, form);
    expect(root.firstElementChild).toBe(form.page);
    expect(takeStartFormDraft()?.email).toBe("typed@example.test");
  });

  it.each([
    ["a left press", () => new MouseEvent("pointerdown", { bubbles: true, button: 0 }), { at: [0, 0, 0], kind: "pointerdown" }],
    ["a right press", () => new MouseEvent("pointerdown", { bubbles: true, button: 2 }), null],
    ["Enter", () => new KeyboardEvent("keydown", { bubbles: true, key: "Enter" }), { at: [0, 0, 0], kind: "keydown", key: "Enter" }],
    ["the down arrow", () => new KeyboardEvent("keydown", { bubbles: true, key: "ArrowDown" }), { at: [0, 0, 0], kind: "keydown", key: "ArrowDown" }],
    ["Tab", () => new KeyboardEvent("keydown", { bubbles: true, key: "Tab" }), null],
  ])("remembers %s on the language menu's button", (_what, event, press) => {
    const root = document.createElement("div");
    paintStartForm(root, messagesOf("en"));
    root.querySelector(".auth-corner .icon-button")!.dispatchEvent(event());
    expect(takeStartFormDraft()?.press ?? null).toEqual(press);
  });

  it("is dropped when a link leaves the form", () => {
    window.history.replaceState(null, "", "/sign-in");
    const root = document.createElement("div");
    paintStartForm(root, messagesOf("en"));
    root.querySelector<HTMLAnchorElement>(".auth-switch a")!.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 0 }));
    expect(window.location.pathname).toBe("/sign-up");
    expect(takeStartFormDraft()).toBeNull();
  });

  it("gives the view the focus on the language menu's button and opens the menu a key asked for", async () => {
    const root = document.createElement("div");
    document.body.append(root);
    paintStartForm(root, messagesOf("en"));
    const button = root.querySelector<HTMLButtonElement>(".auth-corner .icon-button")!;
    button.focus();
    button.dispatchEvent(new KeyboardEvent("keydown", { bubbles: true, key: "ArrowDown" }));
    render(<SignInPage locale="en" />, { container: root });
    await act(async () => {});
    expect(button.isConnected).toBe(false);
    expect(screen.getByRole("menu")).toBeTruthy();
    expect(screen.getAllByRole("menuitemradio").map((item) => item.textContent)).toEqual(["English", "Español", "简体中文", "繁體中文"]);
    // The menu took the focus from the view's button, which had it from the painted one.
    expect(document.activeElement?.getAttribute("role")).toBe("menuitemradio");
  });

  it("is taken over by the sign-in view: the typed values, the focused field, and the submit with its checks", async () => {
    const root = paintAndUse();
    // The view replaces the painted form, as the page's start does.
    render(<SignInPage locale="en" />, { container: root });
    await act(async () => {});
    expect(screen.getByLabelText<HTMLInputElement>("Email").value).toBe("not-an-address");
    const password = screen.getByLabelText<HTMLInputElement>("Password");
    expect(password.value).toBe("secret-words");
    expect(document.activeElement).toBe(password);
    expect([password.selectionStart, password.selectionEnd]).toEqual([2, 5]);
    // The submit pressed on the painted form ran the view's own checks.
    expect(screen.getByRole("alert").textContent).toBe("Please enter a valid email address");
    expect(root.querySelectorAll(".auth-page")).toHaveLength(1);
    // A sign-in view mounted later starts empty.
    cleanup();
    render(<SignInPage locale="en" />);
    expect(screen.getByLabelText<HTMLInputElement>("Email").value).toBe("");
  });
});
