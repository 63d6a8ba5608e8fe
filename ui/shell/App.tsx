import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { RouterProvider } from "react-router-dom";

import { CurrentLanguageMessages, LocaleProvider } from "../core/languages";
import { createAppRouter } from "./routes/router";
import { AuthProvider } from "../core/session/AuthProvider";
import { ThemeProvider } from "../core/theme";
import { reportException } from "../core/telemetry/capture_failure";
import { ConfirmDialogHost } from "../core/ui/confirm_dialog";
import { ToastHost } from "../core/ui/toast";
import { DestructiveConfirmHost } from "../organize/confirm/DestructiveConfirmDialog";
import { UpdateDialog } from "../update/UpdateDialog";
import { isNativeShell } from "../bridge";

/** The outermost catch: a failure that escapes every view is reported and the page renders nothing. */
class TopErrorBoundary extends Component<{ children: ReactNode }, { failed: boolean }> {
  override state = { failed: false };

  static getDerivedStateFromError() {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error("[SentryErrorBoundary]", error);
    reportException(error, { componentStack: info.componentStack });
  }

  override render() {
    return this.state.failed ? null : this.props.children;
  }
}

/**
 * The page's providers around its views. The session sits above the language's messages: a change of
 * language mounts every view afresh, and a session provider mounted afresh would know only the session
 * the page started with, so a user who signed in since would be shown the sign-in form.
 */
export function AppProviders({ children }: { children: ReactNode }) {
  return (
    <LocaleProvider>
      <AuthProvider>
        <CurrentLanguageMessages>
          <ThemeProvider defaultTheme="system" enableSystem>
            <ToastHost>
              <ConfirmDialogHost>
                {children}
                {/* A page outside the desktop shell has no updater. */}
                {isNativeShell() && <UpdateDialog />}
              </ConfirmDialogHost>
            </ToastHost>
          </ThemeProvider>
        </CurrentLanguageMessages>
      </AuthProvider>
    </LocaleProvider>
  );
}

export function App() {
  const [router] = useState(createAppRouter);
  return (
    <TopErrorBoundary>
      <AppProviders>
        <DestructiveConfirmHost>
          <RouterProvider router={router} />
        </DestructiveConfirmHost>
      </AppProviders>
    </TopErrorBoundary>
  );
}
