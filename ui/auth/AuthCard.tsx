import type { ReactNode } from "react";

import { useTranslator, type TextKey } from "../core/languages";
import { LanguageMenu } from "../core/languages/LanguageMenu";
import { ThemeMenu } from "../core/theme/ThemeMenu";

/** The centred card of the authentication views, with the language and theme menus in the top right corner. */
export function AuthCard({ title, description, children }: { title: string; description: string; children: ReactNode }) {
  return (
    <main className="auth-page">
      <div className="auth-corner">
        <LanguageMenu />
        <ThemeMenu />
      </div>
      <section className="auth-card" aria-labelledby="auth-title">
        <h1 id="auth-title">{title}</h1>
        <p className="auth-description">{description}</p>
        {children}
      </section>
    </main>
  );
}

export function Field({
  id,
  label,
  type,
  value,
  onChange,
  error,
  disabled,
  autoComplete,
}: {
  id: string;
  label: string;
  type: "email" | "password";
  value: string;
  onChange(value: string): void;
  /** Key of the check's text. */
  error: TextKey | null;
  disabled: boolean;
  autoComplete: string;
}) {
  const t = useTranslator();
  return (
    <div className="field">
      <label htmlFor={id}>{label}</label>
      <input
        id={id}
        name={id}
        type={type}
        value={value}
        onChange={(e) => onChange(e.target.value)}
        disabled={disabled}
        autoComplete={autoComplete}
        aria-invalid={error !== null}
        aria-describedby={error !== null ? `${id}-error` : undefined}
      />
      {error !== null && (
        <p id={`${id}-error`} className="field-error" role="alert">
          {t(error)}
        </p>
      )}
    </div>
  );
}
