// The error answers of native commands and how the page turns any rejection into a message.

export const APP_ERROR_VARIANTS = [
  "Io",
  "FileSystem",
  "PathValidation",
  "PathOutsideGrant",
  "PlanValidation",
  "Serialization",
  "Upload",
  "Network",
  "StorageNotFound",
  "Database",
] as const;

export type AppErrorVariant = (typeof APP_ERROR_VARIANTS)[number];

/** A native command's failure: one key, the variant name, whose value is the message. */
export type AppErrorAnswer = { [K in AppErrorVariant]: { [P in K]: string } }[AppErrorVariant];

const variantNames: ReadonlySet<string> = new Set(APP_ERROR_VARIANTS);

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === "object" && value !== null && !Array.isArray(value);
}

export function isAppErrorAnswer(value: unknown): value is AppErrorAnswer {
  if (!isPlainObject(value)) return false;
  const keys = Object.keys(value);
  if (keys.length !== 1) return false;
  const key = keys[0] as string;
  return variantNames.has(key) && typeof value[key] === "string";
}

export function errorMessageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (typeof value === "string") return value;
  if (isAppErrorAnswer(value)) {
    const [variant, message] = Object.entries(value)[0] as [string, string];
    return message === "" ? variant : message;
  }
  if (isPlainObject(value)) {
    const message = value["message"];
    if (typeof message === "string" && message !== "") return message;
    const texts = Object.values(value).filter((v): v is string => typeof v === "string" && v.trim() !== "");
    if (texts.length > 0) return texts.join("; ");
  }
  return "Unknown error";
}

/** The native opener's refusal of a program, a script or a desktop entry: an expected answer, not a fault. */
export function isNotADocumentRefusal(value: unknown): boolean {
  if (!isAppErrorAnswer(value)) return false;
  const message = (value as Record<string, unknown>)["PathValidation"];
  return typeof message === "string" && message.endsWith("only documents and folders are opened");
}
