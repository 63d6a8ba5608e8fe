// Field checks of the authentication forms; each answers the catalogue key of the text to show, or null.

import type { TextKey } from "../core/languages";

export const MIN_PASSWORD_LENGTH = 8;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function checkEmail(email: string): TextKey | null {
  return EMAIL.test(email.trim()) ? null : "auth.invalidEmail";
}

export function checkPassword(password: string): TextKey | null {
  return password.length >= MIN_PASSWORD_LENGTH ? null : "auth.passwordTooShort";
}

export function checkConfirmation(password: string, confirmation: string): TextKey | null {
  return checkPassword(confirmation) ?? (password === confirmation ? null : "auth.passwordsDoNotMatch");
}
