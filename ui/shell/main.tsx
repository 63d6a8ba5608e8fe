// The page's first script: what the sign-in form needs and nothing more. A start without a stored
// session paints that form at once and loads the rest of the page after it is on screen; a start with
// one loads the rest at once and goes on to the workspace.

import { buildSettings, type BuildSettings } from "../core/env/build_settings";
import { DEFAULT_LOCALE, localeOrDefault } from "../core/languages/locales";
import { loadStartingMessages, loadedMessages } from "../core/languages/catalogues";
import { startsAtSignInForm } from "./start/start_route";
import { paintStartForm } from "../auth/start_form";
import { mayHaveStoredSession } from "../core/session/stored_session";
import { initialSessionSettled } from "../core/session/initial_session";
import { STORAGE_NAMES } from "../base/storage_names";
import { afterFirstView, startTelemetryAfterPaint } from "../core/telemetry/deferred_telemetry";
import { applyResolvedTheme, DEFAULT_THEME, isThemeChoice, resolveTheme } from "../core/theme/theme";
import { systemPrefersDark } from "../core/theme/system_scheme";
import { firstViewOnScreen, markAfterPaint } from "../core/ui/paint_mark";
import { readMirroredUserSetting } from "../core/user_settings";
import "../core/theme/tokens.css";
import "./styles.css";

const root = document.getElementById("root");
if (root === null) throw new Error("[app] the entry page has no #root element");
const pageRoot: HTMLElement = root;

/** The build's settings, or none when they are invalid: the page then shows what is wrong with them. */
function validSettings(): BuildSettings | null {
  try {
    return buildSettings();
  } catch {
    return null;
  }
}

const settings = validSettings();
// Failures from the very start are caught and queued; the crash-report client is loaded once the first
// view is on screen, after the session load.
if (settings !== null) startTelemetryAfterPaint(settings, afterFirstView(firstViewOnScreen(), initialSessionSettled()));

// The first view is painted in the language it was left in, so that language's texts come first.
const startingLocale = localeOrDefault(readMirroredUserSetting(STORAGE_NAMES.appLocale));
const texts = loadStartingMessages(startingLocale);
const loadPage = () => import("./start/start_page");

/** Paints the sign-in form in the starting language and theme; false when there are no texts to paint it with. */
async function paintSignInForm(): Promise<boolean> {
  try {
    await texts;
  } catch {
    return false;
  }
  const messages = loadedMessages(startingLocale) ?? loadedMessages(DEFAULT_LOCALE);
  if (messages === undefined) return false;
  const stored = readMirroredUserSetting(STORAGE_NAMES.uiTheme);
  applyResolvedTheme(document.documentElement, resolveTheme(isThemeChoice(stored) ? stored : DEFAULT_THEME, systemPrefersDark()));
  document.documentElement.lang = loadedMessages(startingLocale) !== undefined ? startingLocale : DEFAULT_LOCALE;
  paintStartForm(pageRoot, messages);
  return true;
}

/**
 * One console line with the wall-clock times of the entry page's arrival and of the form's paint: the
 * program writes the page's console out only when asked to, which is how a benchmark times the start.
 */
function reportFormPainted() {
  const origin = performance.timeOrigin;
  const navigation = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined;
  const response = navigation !== undefined && navigation.responseEnd > 0 ? origin + navigation.responseEnd : null;
  console.info(`[start] sign-in form painted ${JSON.stringify({ response, painted: origin + performance.now() })}`);
}

async function start() {
  const atForm =
    settings !== null && startsAtSignInForm(window.location.pathname) && !(await mayHaveStoredSession(settings.supabaseUrl));
  if (atForm && (await paintSignInForm())) {
    // Where the router would send a start without a session; it starts there and shows the same form.
    if (window.location.pathname !== "/sign-in") window.history.replaceState(null, "", "/sign-in");
    await new Promise<void>((painted) => markAfterPaint("sign-in-form-painted", painted));
    reportFormPainted();
  }
  const { startPage } = await loadPage().catch(() => loadPage());
  startPage(pageRoot, texts);
}

// The views are compiled into the program, so a failed load is a broken build; it is tried twice and then said.
start().catch((error: unknown) => console.error("[app] the page's views could not be loaded:", error));
