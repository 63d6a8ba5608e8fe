import { describe, expect, it } from "vitest";

import { createTranslator, messagesOf } from "../core/languages";
import { checkConfirmation, checkEmail, checkPassword } from "./form_checks";

const english = createTranslator("en", messagesOf("en"));
const shown = (key: ReturnType<typeof checkEmail>) => (key === null ? null : english(key));

describe("authentication form checks", () => {
  it.each([
    ["user@example.test", null],
    ["  user@example.test ", null],
    ["user@example", "Please enter a valid email address"],
    ["user example.test", "Please enter a valid email address"],
    ["", "Please enter a valid email address"],
  ])("e-mail %j -> %s", (email, expected) => expect(shown(checkEmail(email))).toBe(expected));

  it.each([
    ["12345678", null],
    ["1234567", "Password must be at least 8 characters"],
  ])("password %j -> %s", (password, expected) => expect(shown(checkPassword(password))).toBe(expected));

  it.each([
    ["password-1", "password-1", null],
    ["password-1", "password-2", "Passwords do not match"],
    ["password-1", "short", "Password must be at least 8 characters"],
  ])("confirmation of %j by %j -> %s", (password, confirmation, expected) =>
    expect(shown(checkConfirmation(password, confirmation))).toBe(expected));
});
