import { lazy, Suspense } from "react";
import { createBrowserRouter, Navigate, Outlet, type RouteObject } from "react-router-dom";

import { LoadingScreen } from "../ui/Spinner";
import { ForgotPasswordView } from "../views/auth/ForgotPasswordView";
import { SignInView } from "../views/auth/SignInView";
import { SignUpView } from "../views/auth/SignUpView";
import { Placeholder } from "../views/Placeholder";
import { RequireAuth } from "./RequireAuth";
import { RouteErrorPage } from "./RouteErrorPage";

const errorElement = <RouteErrorPage />;

// Loaded once someone is signed in; the sign-in views never wait for it.
const Workspace = lazy(() => import("./Workspace"));

const workspaceChildren: RouteObject[] = [
  { index: true, element: <Placeholder title="Home" />, errorElement },
  { path: "organize-files", element: <Placeholder title="Organize Files" />, errorElement },
  { path: "tax-document-receipt", element: <Placeholder title="Compare Tax Years" />, errorElement },
  { path: "markdown-editor", element: <Placeholder title="Markdown Editor" />, errorElement },
  { path: "settings", element: <Placeholder title="Settings" />, errorElement },
];

export const routes: RouteObject[] = [
  {
    // Catches what no route below matches as well.
    element: <Outlet />,
    errorElement,
    children: [
      { path: "/sign-in", element: <SignInView />, errorElement },
      { path: "/sign-up", element: <SignUpView />, errorElement },
      { path: "/forgot-password", element: <ForgotPasswordView />, errorElement },
      // The shell opens the entry page by its file name.
      { path: "/index.html", element: <Navigate to="/" replace /> },
      {
        path: "/",
        element: (
          <RequireAuth>
            <Suspense fallback={<LoadingScreen />}>
              <Workspace />
            </Suspense>
          </RequireAuth>
        ),
        errorElement,
        children: workspaceChildren,
      },
    ],
  },
];

export function createAppRouter() {
  return createBrowserRouter(routes);
}
