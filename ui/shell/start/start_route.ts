// The addresses at which a start without a session shows the sign-in form: the form's own, and the
// workspace's (the entry page by its file name among them), whose guard sends such a start to the form.

const SIGN_IN_FORM_STARTS: ReadonlySet<string> = new Set(["/sign-in", "/", "/index.html"]);

export function startsAtSignInForm(pathname: string): boolean {
  return SIGN_IN_FORM_STARTS.has(pathname);
}
