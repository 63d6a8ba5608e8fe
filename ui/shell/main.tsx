// The page's first script: what the sign-in form needs and nothing more. A start without a stored
// session paints that form as soon as the store has said so, with the texts that come in this script, and
// loads the rest of the page after the form is on screen; a start with one loads the rest at once and
// goes on to the workspace.

import { buildSettings, type BuildSettings } from "../core/env/build_settings";
import { localeOrDefault } from "../core/languages/locales";
import { loadStartingMessages } from "../core/languages/catalogues";
import { startsAtSignInForm } from "./start/start_route";
import { buildStartForm, showStartForm, type PaintedForm } from "../auth/start_form";
import { startFormTexts } from "../auth/start_form_texts";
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

const scriptStarted = performance.now();
// When the sign-in form was put in the document, for the start's console line.
let formInDocument: number | null = null;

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

const startPath = window.location.pathname;
// Asked first, so that its two bridge calls are on their way while the rest of this script runs.
const storedSession = settings !== null && startsAtSignInForm(startPath) ? mayHaveStoredSession(settings.supabaseUrl) : null;

// The first view is shown in the language it was left in. The form's texts come with this script; the
// views wait for that language's catalogue.
const startingLocale = localeOrDefault(readMirroredUserSetting(STORAGE_NAMES.appLocale));
const loadPage = () => import("./start/start_page");

/** Shows the sign-in form, made while the store answered, in the starting language and theme. */
function paintSignInForm(form: PaintedForm) {
  const stored = readMirroredUserSetting(STORAGE_NAMES.uiTheme);
  applyResolvedTheme(document.documentElement, resolveTheme(isThemeChoice(stored) ? stored : DEFAULT_THEME, systemPrefersDark()));
  document.documentElement.lang = startingLocale;
  showStartForm(pageRoot, form);
  formInDocument = performance.now();
  // Where the router would send a start without a session; it starts there and shows the same form.
  if (startPath !== "/sign-in") window.history.replaceState(null, "", "/sign-in");
}

/**
 * One console line with the wall-clock times of the entry page's arrival, of this script's start, of the
 * form put in the document and of its paint: the program writes the page's console out only when asked
 * to, which is how a benchmark times the start.
 */
function reportFormPainted() {
  const origin = performance.timeOrigin;
  const navigation = performance.getEntriesByType("navigation")[0] as PerformanceNavigationTiming | undefined;
  const response = navigation !== undefined && navigation.responseEnd > 0 ? origin + navigation.responseEnd : null;
  const times = {
    response,
    script: origin + scriptStarted,
    built: formInDocument === null ? null : origin + formInDocument,
    painted: origin + performance.now(),
  };
  console.info(`[start] sign-in form painted ${JSON.stringify(times)}`);
}

async function loadViews() {
  return loadPage().catch(() => loadPage());
}

async function start() {
  // Without a stored session the form comes first, then the views and their texts. It is made while the
  // store answers, and left unused when a session is stored.
  const form = storedSession === null ? null : buildStartForm(startFormTexts(startingLocale));
  if (form !== null && !(await storedSession)) {
    paintSignInForm(form);
    await new Promise<void>((painted) => markAfterPaint("sign-in-form-painted", painted));
    reportFormPainted();
  }
  const texts = loadStartingMessages(startingLocale);
  const { startPage } = await loadViews();
  startPage(pageRoot, texts);
}

// The views are compiled into the program, so a failed load is a broken build; it is tried twice and then said.
start().catch((error: unknown) => console.error("[app] the page's views could not be loaded:", error));
