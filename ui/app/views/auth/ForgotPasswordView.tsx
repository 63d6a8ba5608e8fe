import { useState, type FormEvent } from "react";
import { Link } from "react-router-dom";

import { useAuthContext } from "../../session/AuthProvider";
import { text } from "../../texts/en";
import { useToast } from "../../ui/toast";
import { AuthCard, Field } from "./AuthCard";
import { checkEmail } from "./form_checks";
import { useAuthFailure } from "./use_auth_failure";

export function ForgotPasswordView() {
  const { resetPassword } = useAuthContext();
  const toast = useToast();
  const failed = useAuthFailure("reset-password");
  const [email, setEmail] = useState("");
  const [error, setError] = useState<string | null>(null);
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
      toast({ title: text("auth.reset.successTitle"), description: text("auth.reset.successText", { email: address }) });
      setSent(true);
    } catch (failure) {
      failed(failure);
    } finally {
      setBusy(false);
    }
  };

  if (sent) {
    return (
      <AuthCard title={text("auth.reset.checkTitle")} description={text("auth.reset.checkDescription")}>
        <p>{text("auth.reset.checkSpam")}</p>
        <button type="button" onClick={() => setSent(false)}>
          {text("auth.reset.tryAgain")}
        </button>
        <p className="auth-switch">
          <Link to="/sign-in">{text("auth.reset.backToSignIn")}</Link>
        </p>
      </AuthCard>
    );
  }
  return (
    <AuthCard title={text("auth.reset.title")} description={text("auth.reset.description")}>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <Field id="email" label={text("auth.email")} type="email" value={email} onChange={setEmail} error={error} disabled={busy} autoComplete="email" />
        <button type="submit" className="primary" disabled={busy}>
          {busy ? text("auth.reset.submitting") : text("auth.reset.submit")}
        </button>
      </form>
      <p className="auth-switch">
        <Link to="/sign-in">{text("auth.reset.backToSignIn")}</Link>
      </p>
    </AuthCard>
  );
}
