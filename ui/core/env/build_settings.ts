// The page's build settings, checked once at start. An empty text counts as absent.

export interface BuildSettings {
  supabaseUrl: string;
  supabasePublishableKey: string;
  webAppUrl: string;
  desktopAppVersion?: string;
  sentryDsn?: string;
  sentryEnvironment?: string;
  sentryTracesSampleRate?: number;
}

type Rule = "url" | "dsn" | "text" | "rate";

interface SettingRule {
  name: string;
  field: keyof BuildSettings;
  rule: Rule;
  required: boolean;
  dropWhenInvalid?: boolean;
}

const RULES: readonly SettingRule[] = [
  { name: "VITE_SUPABASE_URL", field: "supabaseUrl", rule: "url", required: true },
  { name: "VITE_SUPABASE_PUBLISHABLE_KEY", field: "supabasePublishableKey", rule: "text", required: true },
  { name: "VITE_WEB_APP_URL", field: "webAppUrl", rule: "url", required: true },
  { name: "VITE_DESKTOP_APP_VERSION", field: "desktopAppVersion", rule: "text", required: false },
  // Without a usable address crash reports are off; that is no reason to keep the page from starting.
  { name: "VITE_SENTRY_DSN", field: "sentryDsn", rule: "dsn", required: false, dropWhenInvalid: true },
  { name: "VITE_SENTRY_ENVIRONMENT", field: "sentryEnvironment", rule: "text", required: false },
  { name: "VITE_SENTRY_TRACES_SAMPLE_RATE", field: "sentryTracesSampleRate", rule: "rate", required: false },
];

export type BuildSettingsCheck =
  /** `warnings` names optional settings that were set but could not be used. */
  | { ok: true; settings: BuildSettings; warnings?: string[] }
  | { ok: false; problems: string[] };

function isUrl(text: string): boolean {
  try {
    new URL(text);
    return true;
  } catch {
    return false;
  }
}

// The crash-report client's address form: scheme://key@host[:port]/[path/]project, with a word-character key
// and a numeric project. The client ignores any other address and would stay off without a word.
const DSN_FORM = /^\w+:\/\/\w+(?::\w*)?@(?:\[[:.%\w]+\]|[\w.-]+)(?::\d+)?\/(?:.*\/)?\d+$/;

// A number as a text: decimal or exponent notation, nothing around it.
const NUMBER_TEXT = /^[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?$/;

function readValue(rule: Rule, text: string): { value: string | number } | { problem: string } {
  switch (rule) {
    case "text":
      return { value: text };
    case "url":
      return isUrl(text) ? { value: text } : { problem: "must be a URL" };
    case "dsn":
      if (!isUrl(text)) return { problem: "must be a URL" };
      return DSN_FORM.test(text) ? { value: text } : { problem: "must be a crash-report address (scheme://key@host/project)" };
    case "rate": {
      const n = NUMBER_TEXT.test(text.trim()) ? Number(text) : Number.NaN;
      if (Number.isNaN(n)) return { problem: "must be a number" };
      if (n < 0 || n > 1) return { problem: "must be a number from 0 to 1" };
      return { value: n };
    }
  }
}

export function checkBuildSettings(env: Readonly<Record<string, unknown>>): BuildSettingsCheck {
  const problems: string[] = [];
  const warnings: string[] = [];
  const settings: Record<string, string | number> = {};
  for (const { name, field, rule, required, dropWhenInvalid } of RULES) {
    const raw = env[name];
    if (raw !== undefined && raw !== null && typeof raw !== "string") {
      problems.push(`${name} must be a text`);
      continue;
    }
    if (raw === undefined || raw === null || raw === "") {
      if (required) problems.push(`${name} is required`);
      continue;
    }
    const read = readValue(rule, raw);
    if (!("problem" in read)) settings[field] = read.value;
    else if (dropWhenInvalid === true) warnings.push(`${name} ${read.problem}; it is ignored`);
    else problems.push(`${name} ${read.problem}`);
  }
  if (problems.length > 0) return { ok: false, problems };
  const ok = { ok: true as const, settings: settings as unknown as BuildSettings };
  return warnings.length > 0 ? { ...ok, warnings } : ok;
}

export class BuildSettingsError extends Error {
  constructor(readonly problems: string[]) {
    super(`Invalid build settings: ${problems.join("; ")}`);
    this.name = "BuildSettingsError";
  }
}

let checked: BuildSettingsCheck | undefined;

/** The settings this page was built with; throws BuildSettingsError when they are not valid. */
export function buildSettings(): BuildSettings {
  if (checked === undefined) {
    checked = checkBuildSettings(import.meta.env as Record<string, unknown>);
    if (checked.ok) for (const warning of checked.warnings ?? []) console.warn("[app]", warning);
  }
  if (!checked.ok) throw new BuildSettingsError(checked.problems);
  return checked.settings;
}
