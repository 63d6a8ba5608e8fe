import { afterEach, describe, expect, it, vi } from "vitest";

import type { TextKey } from "./catalogue";
import type { Locale } from "./locales";
import { messagesOf } from "./all_messages";
import { createTranslator, scopeTranslator, type MessageValues } from "./messages";

afterEach(() => vi.restoreAllMocks());

describe("translator over the catalogues", () => {
  it.each<[Locale, TextKey, MessageValues | undefined, string]>([
    ["en", "auth.signIn.title", undefined, "Sign in"],
    ["es", "auth.signIn.title", undefined, "Iniciar sesión"],
    ["zh", "auth.signIn.title", undefined, "登录"],
    ["zh-Hant", "auth.signIn.title", undefined, "登入"],
    ["en", "auth.signUp.successText", { email: "a@b.test" }, "Verification email sent to a@b.test."],
    ["es", "auth.reset.successText", { email: "a@b.test" }, "Revise su bandeja de entrada en a@b.test."],
    ["zh", "auth.signUp.successText", { email: "a@b.test" }, "验证邮件已发送至 a@b.test。"],
    ["zh-Hant", "auth.error.weakPasswordReasons.other", { reason: "odd" }, "密碼問題：odd"],
    ["en", "auth.signIn.noAccount", undefined, "Don't have an account?"],
  ])("%s %s -> %s", (locale, key, values, shown) => {
    expect(createTranslator(locale, messagesOf(locale))(key, values)).toBe(shown);
  });

  it("answers the dotted key itself, silently, for a key the catalogue lacks", () => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const t = createTranslator("es", { "auth.email": "Correo electrónico" });
    expect(t("auth.password")).toBe("auth.password");
    expect(t("app.update.title" as TextKey)).toBe("app.update.title");
    expect(t("auth.email")).toBe("Correo electrónico");
    expect(error).not.toHaveBeenCalled();
    expect(warn).not.toHaveBeenCalled();
  });

  it("scopes a translator to a group", () => {
    const auth = scopeTranslator(createTranslator("es", messagesOf("es")), "auth.signIn");
    expect(auth("title")).toBe("Iniciar sesión");
    const reasons = scopeTranslator(createTranslator("en", messagesOf("en")), "auth.error.weakPasswordReasons");
    expect(reasons("other", { reason: "odd" })).toBe("Password issue: odd");
    const scopedMissing = scopeTranslator(createTranslator("en", {}), "auth");
    expect(scopedMissing("email")).toBe("auth.email");
  });
});

describe("ICU message formatting", () => {
  const FILES = "{count, plural, one {# file} other {# files}}";
  const table: Array<[Locale, string, MessageValues, string]> = [
    ["en", "{count} files", { count: 1 }, "1 files"],
    ["en", "{rows}×{cols} table", { rows: 3, cols: 4 }, "3×4 table"],
    ["en", "Manage {orgName}'s settings here", { orgName: "Acme" }, "Manage Acme's settings here"],
    ["en", FILES, { count: 0 }, "0 files"],
    ["en", FILES, { count: 1 }, "1 file"],
    ["en", FILES, { count: 2 }, "2 files"],
    ["en", FILES, { count: 12345 }, "12,345 files"],
    ["es", "{count, plural, one {# archivo} other {# archivos}}", { count: 1 }, "1 archivo"],
    ["es", "{count, plural, one {# archivo} other {# archivos}}", { count: 12345 }, "12.345 archivos"],
    ["zh", "{count, plural, other {# 个文件}}", { count: 1 }, "1 个文件"],
    ["zh-Hant", "{count, plural, other {# 個檔案}}", { count: 2 }, "2 個檔案"],
    ["en", "{count, plural, =0 {No files} one {One file} other {# files}}", { count: 0 }, "No files"],
    ["en", "{role, select, owner {Owner} other {Member}}", { role: "owner" }, "Owner"],
  ];

  it.each(table)("%s %j with %j -> %s", (locale, message, values, shown) => {
    expect(createTranslator(locale, { "common.loading": message })("common.loading", values)).toBe(shown);
  });

  it.each([
    ["a text that does not parse", "Broken {count", {}],
    ["a missing value", "Sent to {email}.", {}],
  ])("shows %s as written and logs it", (_case, message, values) => {
    const error = vi.spyOn(console, "error").mockImplementation(() => {});
    expect(createTranslator("en", { "common.loading": message })("common.loading", values)).toBe(message);
    expect(error).toHaveBeenCalledOnce();
    expect(String(error.mock.calls[0]?.[0])).toMatch(/^\[languages\]/);
  });
});
