// Field checks of the authentication forms; each answers the text to show, or null.

import { text } from "../../texts/en";

export const MIN_PASSWORD_LENGTH = 8;

const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function checkEmail(email: string): string | null {
  return EMAIL.test(email.trim()) ? null : text("auth.invalidEmail");
}

export function checkPassword(password: string): string | null {
  return password.length >= MIN_PASSWORD_LENGTH ? null : text("auth.passwordTooShort");
}

export function checkConfirmation(password: string, confirmation: string): string | null {
  return checkPassword(confirmation) ?? (password === confirmation ? null : text("auth.passwordsDoNotMatch"));
}
