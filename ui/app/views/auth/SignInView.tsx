import { useEffect, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";

import { useTranslator, type TextKey } from "../../languages";
import { authErrorCode } from "../../session/auth_errors";
import { useAuthContext } from "../../session/AuthProvider";
import { AuthCard, Field } from "./AuthCard";
import { checkEmail, checkPassword } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";
import { markAfterPaint } from "../../ui/paint_mark";

export function SignInView() {
  const { signIn } = useAuthContext();
  const t = useTranslator();
  const navigate = useNavigate();
  const failed = useAuthFailure("sign-in");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [errors, setErrors] = useState<{ email: TextKey | null; password: TextKey | null }>({ email: null, password: null });
  const [busy, setBusy] = useState(false);
  const [unconfirmed, setUnconfirmed] = useState(false);
  useEffect(() => markAfterPaint("sign-in-form-painted"), []);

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
      <form onSubmit={(e) => void submit(e)} noValidate>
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
