import { useEffect, useLayoutEffect, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";

import { useTranslator, type TextKey } from "../core/languages";
import { authErrorCode } from "../core/session/auth_errors";
import { useAuthContext } from "../core/session/AuthProvider";
import { AuthCard, Field } from "./AuthCard";
import { checkEmail, checkPassword } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";
import { markAfterPaint } from "../core/ui/paint_mark";
import { releaseStartFormDraft, replayStartFormPress, restoreStartFormFocus, takeStartFormDraft } from "./start_form";


export function SignInView() {
  const { signIn } = useAuthContext();
  const t = useTranslator();
  const navigate = useNavigate();
  const failed = useAuthFailure("sign-in");
  // The form the first script painted, if this view replaces it: what was typed there stays.
  const [draft] = useState(takeStartFormDraft);
  const formRef = useRef<HTMLFormElement>(null);
  const replayed = useRef(false);
  const [email, setEmail] = useState(draft?.email ?? "");
  const [password, setPassword] = useState(draft?.password ?? "");
  const [errors, setErrors] = useState<{ email: TextKey | null; password: TextKey | null }>({ email: null, password: null });
  const [busy, setBusy] = useState(false);
  const [unconfirmed, setUnconfirmed] = useState(false);
  useLayoutEffect(() => {
    const page = formRef.current?.closest(".auth-page");
    if (draft !== null && page) restoreStartFormFocus(page, draft);
  }, [draft]);
  useEffect(() => {
    // The painted form was the first paint of this view; what was pressed on it happens now.
    if (draft === null) {
      markAfterPaint("sign-in-form-painted");
      return;
    }
    releaseStartFormDraft();
    if (replayed.current) return;
    replayed.current = true;
    if (draft.submitted) formRef.current?.requestSubmit();
    const page = formRef.current?.closest(".auth-page");
    if (page) replayStartFormPress(page, draft);
  }, [draft]);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const checked = { email: checkEmail(email), password: checkPassword(password) };
    setErrors(checked);
    if (checked.email !== null || checked.password !== null) return;
    setBusy(true);
    setUnconfirmed(false);
    try {
      await signIn(email.trim(), password);
      navigate("/");
    } catch (error) {
      if (authErrorCode(error) === "email_not_confirmed") setUnconfirmed(true);
      failed(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title={t("auth.signIn.title")} description={t("auth.signIn.description")}>
      {unconfirmed && (
        <div className="notice" role="alert">
          <strong>{t("auth.error.emailNotConfirmed.title")}</strong>
          <p>{t("auth.error.emailNotConfirmed.text")}</p>
        </div>
      )}
      <form ref={formRef} onSubmit={(e) => void submit(e)} noValidate>
        <Field id="email" label={t("auth.email")} type="email" value={email} onChange={setEmail} error={errors.email} disabled={busy} autoComplete="email" />
        <Field id="password" label={t("auth.password")} type="password" value={password} onChange={setPassword} error={errors.password} disabled={busy} autoComplete="current-password" />
        <Link className="auth-aside-link" to="/forgot-password">
          {t("auth.signIn.forgotPassword")}
        </Link>
        <button type="submit" className="primary" disabled={busy}>
          {busy ? t("auth.signIn.submitting") : t("auth.signIn.submit")}
        </button>
      </form>
      <p className="auth-switch">
        {t("auth.signIn.noAccount")} <Link to="/sign-up">{t("auth.signIn.signUpLink")}</Link>
      </p>
    </AuthCard>
  );
}
