import { AuthApiError, AuthRetryableFetchError, AuthWeakPasswordError } from "@supabase/supabase-js";
import { describe, expect, it } from "vitest";

import { createTranslator, messagesOf } from "../languages";
import { authErrorMessage, isReportableAuthError } from "./auth_errors";

const english = createTranslator("en", messagesOf("en"));

// The client's type names fewer reasons than the backend may send.
const reasons = (...list: string[]) => list as unknown as ConstructorParameters<typeof AuthWeakPasswordError>[2];
const apiError = (code: string) => new AuthApiError("backend message", 400, code);
const GENERIC = { title: "Authentication Error", text: "An authentication error occurred. Please try again." };
const NETWORK = {
  title: "Authentication Error",
  text: "We're having trouble connecting. Please check your internet connection and try again.",
};
const WEAK_INTRO = "Your password doesn't meet our security requirements. Please choose a stronger password.";

describe("authErrorMessage", () => {
  it.each([
    ["email_not_confirmed", "Email Verification Required", "Please check your inbox for a verification link before signing in."],
    ["invalid_credentials", "Invalid Credentials", "The email or password you entered is incorrect. Please try again."],
    ["signup_disabled", "Sign Up Disabled", "Account registration is currently disabled. Please contact support."],
    ["email_address_invalid", "Invalid Email", "Please enter a valid email address."],
    ["password_too_short", "Password Too Short", "Your password must be at least 8 characters long."],
    ["rate_limit_exceeded", "Too Many Attempts", "You've made too many requests. Please wait a moment before trying again."],
    ["over_request_rate_limit", "Too Many Attempts", "You've made too many requests. Please wait a moment before trying again."],
    ["over_email_send_rate_limit", "Too Many Attempts", "You've made too many requests. Please wait a moment before trying again."],
    ["email_exists", GENERIC.title, GENERIC.text],
    ["user_already_exists", GENERIC.title, GENERIC.text],
    ["something_new", GENERIC.title, GENERIC.text],
  ])("code %s -> %s", (code, title, text) => {
    expect(authErrorMessage(apiError(code), english)).toEqual({ title, text });
  });

  it("lists the reasons of a weak password, one a line after a blank line", () => {
    const error = new AuthWeakPasswordError("weak", 422, reasons("pwned", "too easy to guess", "odd", "short"));
    expect(authErrorMessage(error, english)).toEqual({
      title: "Password Too Weak",
      text: `${WEAK_INTRO}\n\nThis password has appeared in a data breach.\ntoo easy to guess\nPassword issue: odd\nThis password is too short.`,
    });
  });

  it("asks for a mix of characters when a weak password has no reasons", () => {
    const expected = { title: "Password Too Weak", text: `${WEAK_INTRO}\n\nPlease use a mix of letters, numbers, and special characters.` };
    expect(authErrorMessage(apiError("weak_password"), english)).toEqual(expected);
    expect(authErrorMessage(new AuthWeakPasswordError("weak", 422, []), english)).toEqual(expected);
  });

  it.each([
    new TypeError("Failed to fetch"),
    new TypeError("fetch failed"),
    new Error("NetworkError when attempting to fetch resource."),
    new Error("Load failed"),
    new Error("The Internet connection appears to be offline."),
    new SyntaxError('"<html>" is not valid JSON'),
    new SyntaxError("Unexpected token '<', \"<!DOCTYPE \"..."),
    new SyntaxError("Unexpected token < in JSON at position 0"),
    new AuthRetryableFetchError("Failed to fetch", 0),
  ])("a network-like failure %s gets the connection text", (error) => {
    expect(authErrorMessage(error, english)).toEqual(NETWORK);
  });

  it.each([new Error("kaput"), "text", null, {}])("any other failure %j gets the generic text", (error) => {
    expect(authErrorMessage(error, english)).toEqual(GENERIC);
  });
});

describe("isReportableAuthError", () => {
  it.each(["invalid_credentials", "email_not_confirmed", "session_not_found", "user_not_found", "otp_expired"])(
    "the expected code %s is not reported",
    (code) => expect(isReportableAuthError(apiError(code))).toBe(false),
  );

  it.each([apiError("unexpected_failure"), new Error("boom"), new AuthRetryableFetchError("Failed to fetch", 0)])(
    "%s is reported",
    (error) => expect(isReportableAuthError(error)).toBe(true),
  );
});
