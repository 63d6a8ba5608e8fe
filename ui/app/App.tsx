import { Component, useState, type ErrorInfo, type ReactNode } from "react";
import { RouterProvider } from "react-router-dom";

import { CurrentLanguageMessages, LocaleProvider } from "./languages";
import { createAppRouter } from "./routes/router";
import { AuthProvider } from "./session/AuthProvider";
import { ThemeProvider } from "./theme";
import { reportException } from "./telemetry/capture_failure";
import { ConfirmDialogHost } from "./ui/confirm_dialog";
import { ToastHost } from "./ui/toast";
import { DestructiveConfirmHost } from "../organize/confirm/DestructiveConfirmDialog";
import { UpdateDialog } from "./update/UpdateDialog";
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

export function App() {
  const [router] = useState(createAppRouter);
  return (
    <TopErrorBoundary>
      <LocaleProvider>
        <CurrentLanguageMessages>
          <ThemeProvider defaultTheme="system" enableSystem>
            <AuthProvider>
              <ToastHost>
                <ConfirmDialogHost>
                  <DestructiveConfirmHost>
                    <RouterProvider router={router} />
                  </DestructiveConfirmHost>
                  {/* A page outside the desktop shell has no updater. */}
                  {isNativeShell() && <UpdateDialog />}
                </ConfirmDialogHost>
              </ToastHost>
            </AuthProvider>
          </ThemeProvider>
        </CurrentLanguageMessages>
      </LocaleProvider>
    </TopErrorBoundary>
  );
}
