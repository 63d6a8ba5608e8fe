import { useEffect, useRef, useState, type FormEvent } from "react";
import { Link, useNavigate } from "react-router-dom";

import { useTranslator, type TextKey } from "../core/languages";
import { useAuthContext } from "../core/session/AuthProvider";
import { useToast } from "../core/ui/toast";
import { AuthCard, Field } from "./AuthCard";
import { checkConfirmation, checkEmail, checkPassword } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";

const BACK_TO_SIGN_IN_MS = 2_000;

interface Errors {
  email: TextKey | null;
  password: TextKey | null;
  confirmation: TextKey | null;
}

const NO_ERRORS: Errors = { email: null, password: null, confirmation: null };

export function SignUpView() {
  const { signUp } = useAuthContext();
  const t = useTranslator();
  const navigate = useNavigate();
  const toast = useToast();
  const failed = useAuthFailure("sign-up");
  const [email, setEmail] = useState("");
  const [password, setPassword] = useState("");
  const [confirmation, setConfirmation] = useState("");
  const [errors, setErrors] = useState<Errors>(NO_ERRORS);
  const [busy, setBusy] = useState(false);
  const leaving = useRef<ReturnType<typeof setTimeout>>();

  useEffect(() => () => clearTimeout(leaving.current), []);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const checked = {
      email: checkEmail(email),
      password: checkPassword(password),
      confirmation: checkConfirmation(password, confirmation),
    };
    setErrors(checked);
    if (checked.email !== null || checked.password !== null || checked.confirmation !== null) return;
    setBusy(true);
    const address = email.trim();
    try {
      await signUp(address, password);
      setEmail("");
      setPassword("");
      setConfirmation("");
      setErrors(NO_ERRORS);
      toast({ title: t("auth.signUp.successTitle"), description: t("auth.signUp.successText", { email: address }) });
      leaving.current = setTimeout(() => navigate("/sign-in"), BACK_TO_SIGN_IN_MS);
    } catch (error) {
      failed(error);
    } finally {
      setBusy(false);
    }
  };

  return (
    <AuthCard title={t("auth.signUp.title")} description={t("auth.signUp.description")}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <Field id="email" label={t("auth.email")} type="email" value={email} onChange={setEmail} error={errors.email} disabled={busy} autoComplete="email" />
        <Field id="password" label={t("auth.password")} type="password" value={password} onChange={setPassword} error={errors.password} disabled={busy} autoComplete="new-password" />
        <Field id="confirm-password" label={t("auth.confirmPassword")} type="password" value={confirmation} onChange={setConfirmation} error={errors.confirmation} disabled={busy} autoComplete="new-password" />
        <button type="submit" className="primary" disabled={busy}>
          {busy ? t("auth.signUp.submitting") : t("auth.signUp.submit")}
        </button>
      </form>
      <p className="auth-switch">
        {t("auth.signUp.haveAccount")} <Link to="/sign-in">{t("auth.signUp.signInLink")}</Link>
      </p>
    </AuthCard>
  );
}
