import { useState, type FormEvent } from "react";
import { Link } from "react-router-dom";

import { useTranslator, type TextKey } from "../core/languages";
import { useAuthContext } from "../core/session/AuthProvider";
import { useToast } from "../core/ui/toast";
import { AuthCard, Field } from "./AuthCard";
import { checkEmail } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";

export function ForgotPasswordView() {
  const { resetPassword } = useAuthContext();
  const t = useTranslator();
  const toast = useToast();
  const failed = useAuthFailure("reset-password");
  const [email, setEmail] = useState("");
  const [error, setError] = useState<TextKey | null>(null);
  const [busy, setBusy] = useState(false);
  const [sent, setSent] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const checked = checkEmail(email);
    setError(checked);
    if (checked !== null) return;
    setBusy(true);
    const address = email.trim();
    try {
      await resetPassword(address);
      toast({ title: t("auth.reset.successTitle"), description: t("auth.reset.successText", { email: address }) });
      setSent(true);
    } catch (failure) {
      failed(failure);
    } finally {
      setBusy(false);
    }
  };

  if (sent) {
    return (
      <AuthCard title={t("auth.reset.checkTitle")} description={t("auth.reset.checkDescription")}>
        <p>{t("auth.reset.checkSpam")}</p>
        <button type="button" onClick={() => setSent(false)}>
          {t("auth.reset.tryAgain")}
        </button>
        <p className="auth-switch">
          <Link to="/sign-in">{t("auth.reset.backToSignIn")}</Link>
        </p>
      </AuthCard>
    );
  }
  return (
    <AuthCard title={t("auth.reset.title")} description={t("auth.reset.description")}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <Field id="email" label={t("auth.email")} type="email" value={email} onChange={setEmail} error={error} disabled={busy} autoComplete="email" />
        <button type="submit" className="primary" disabled={busy}>
          {busy ? t("auth.reset.submitting") : t("auth.reset.submit")}
        </button>
      </form>
      <p className="auth-switch">
        <Link to="/sign-in">{t("auth.reset.backToSignIn")}</Link>
      </p>
    </AuthCard>
  );
}
