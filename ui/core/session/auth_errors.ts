// How authentication failures are shown and which of them are expected (never reported).

import { isAuthError, isAuthWeakPasswordError } from "@supabase/supabase-js";

import type { TextKey, Translate } from "../languages";
import { NETWORK_FAILURE_TEXTS } from "../telemetry/network_failure";

export const EXPECTED_AUTH_CODES: ReadonlySet<string> = new Set([
  "invalid_credentials",
  "email_not_confirmed",
  "weak_password",
  "user_already_exists",
  "email_exists",
  "validation_failed",
  "email_address_invalid",
  "signup_disabled",
  "password_too_short",
  "rate_limit_exceeded",
  "over_request_rate_limit",
  "over_email_send_rate_limit",
  "same_password",
  "reauthentication_needed",
  "session_expired",
  "session_not_found",
  "sso_provider_not_found",
  "saml_relay_state_expired",
  "anonymous_provider_disabled",
  "captcha_failed",
  "email_provider_disabled",
  "otp_expired",
  "user_banned",
  "user_not_found",
]);

export interface AuthErrorMessage {
  title: string;
  text: string;
}

export function authErrorCode(error: unknown): string | undefined {
  if (typeof error !== "object" || error === null) return undefined;
  const code = (error as { code?: unknown }).code;
  return typeof code === "string" ? code : undefined;
}

/** True for a failure that the views report: anything but an expected code. */
export function isReportableAuthError(error: unknown): boolean {
  const code = authErrorCode(error);
  return code === undefined || !EXPECTED_AUTH_CODES.has(code);
}

export function isNetworkLike(error: unknown): boolean {
  const message = error instanceof Error ? error.message : typeof error === "string" ? error : "";
  const lower = message.toLowerCase();
  return NETWORK_FAILURE_TEXTS.some((needle) => lower.includes(needle));
}

const REASON_KEYS: Record<string, TextKey> = {
  pwned: "auth.error.weakPasswordReasons.pwned",
  common: "auth.error.weakPasswordReasons.common",
  dictionary: "auth.error.weakPasswordReasons.dictionary",
  sequential: "auth.error.weakPasswordReasons.sequential",
  repetitive: "auth.error.weakPasswordReasons.repetitive",
  short: "auth.error.weakPasswordReasons.short",
};

export function weakPasswordReasonText(reason: string, t: Translate): string {
  const key = REASON_KEYS[reason];
  if (key !== undefined) return t(key);
  return reason.includes(" ") ? reason : t("auth.error.weakPasswordReasons.other", { reason });
}

const BY_CODE: Record<string, [TextKey, TextKey]> = {
  email_not_confirmed: ["auth.error.emailNotConfirmed.title", "auth.error.emailNotConfirmed.text"],
  invalid_credentials: ["auth.error.invalidCredentials.title", "auth.error.invalidCredentials.text"],
  signup_disabled: ["auth.error.signupDisabled.title", "auth.error.signupDisabled.text"],
  email_address_invalid: ["auth.error.emailAddressInvalid.title", "auth.error.emailAddressInvalid.text"],
  password_too_short: ["auth.error.passwordTooShort.title", "auth.error.passwordTooShort.text"],
  rate_limit_exceeded: ["auth.error.rateLimited.title", "auth.error.rateLimited.text"],
  over_request_rate_limit: ["auth.error.rateLimited.title", "auth.error.rateLimited.text"],
  over_email_send_rate_limit: ["auth.error.rateLimited.title", "auth.error.rateLimited.text"],
};

/** The toast of a failed account operation. */
export function authErrorMessage(error: unknown, t: Translate): AuthErrorMessage {
  const generic = { title: t("auth.error.generic.title"), text: t("auth.error.generic.text") };
  const code = isAuthError(error) ? authErrorCode(error) : undefined;
  if (code === "weak_password" || isAuthWeakPasswordError(error)) {
    const reasons = isAuthWeakPasswordError(error) ? error.reasons : [];
    const lines = reasons.length > 0 ? reasons.map((reason) => weakPasswordReasonText(reason, t)) : [t("auth.error.weakPasswordReasons.none")];
    return { title: t("auth.error.weakPassword.title"), text: `${t("auth.error.weakPassword.text")}\n\n${lines.join("\n")}` };
  }
  // A failure without a code never came from the auth service itself (a fetch that failed, an HTML page).
  if (code === undefined) {
    return isNetworkLike(error) ? { title: generic.title, text: t("auth.error.network.text") } : generic;
  }
  const keys = BY_CODE[code];
  return keys !== undefined ? { title: t(keys[0]), text: t(keys[1]) } : generic;
}
