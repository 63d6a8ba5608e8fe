import { useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";

import { authErrorCode } from "../../session/auth_errors";
import { useAuthContext } from "../../session/AuthProvider";
import { text } from "../../texts/en";
import { AuthCard, Field } from "./AuthCard";
import { checkEmail, checkPassword } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";

export function SignInView() {
  const { signIn } = useAuthContext();
  const navigate = useNavigate();
  const failed = useAuthFailure("sign-in");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [errors, setErrors] = useState<{ email: string | null; password: string | null }>({ email: null, password: null });
  const [busy, setBusy] = useState(false);
  const [unconfirmed, setUnconfirmed] = useState(false);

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
    <AuthCard title={text("auth.signIn.title")} description={text("auth.signIn.description")}>
      {unconfirmed && (
        <div className="notice" role="alert">
          <strong>{text("auth.error.emailNotConfirmed.title")}</strong>
          <p>{text("auth.error.emailNotConfirmed.text")}</p>
        </div>
      )}
      <form onSubmit={(e) => void submit(e)} noValidate>
        <Field id="email" label={text("auth.email")} type="email" value={email} onChange={setEmail} error={errors.email} disabled={busy} autoComplete="email" />
        <Field id="password" label={text("auth.password")} type="password" value={password} onChange={setPassword} error={errors.password} disabled={busy} autoComplete="current-password" />
        <Link className="auth-aside-link" to="/forgot-password">
          {text("auth.signIn.forgotPassword")}
        </Link>
        <button type="submit" className="primary" disabled={busy}>
          {busy ? text("auth.signIn.submitting") : text("auth.signIn.submit")}
        </button>
      </form>
      <p className="auth-switch">
        {text("auth.signIn.noAccount")} <Link to="/sign-up">{text("auth.signIn.signUpLink")}</Link>
      </p>
    </AuthCard>
  );
}
