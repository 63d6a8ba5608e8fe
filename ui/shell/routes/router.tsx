import { lazy } from "react";
import { createBrowserRouter, Navigate, Outlet, type RouteObject } from "react-router-dom";

import { ForgotPasswordView } from "../../auth/ForgotPasswordView";
import { SignInView } from "../../auth/SignInView";
import { SignUpView } from "../../auth/SignUpView";
import { RequireAuth } from "./RequireAuth";
import { RouteErrorPage } from "./RouteErrorPage";

const errorElement = <RouteErrorPage />;

// Loaded once someone is signed in, each view a module of its own: the sign-in views never wait for them.
const Workspace = lazy(() => import("./Workspace"));
const ChatHome = lazy(() => import("../../chat/ConversationChat").then((m) => ({ default: m.ChatHome })));
const MarkdownEditorView = lazy(() =>
  import("../../markdown/MarkdownEditorView").then((m) => ({ default: m.MarkdownEditorView })),
);
const TaxComparisonView = lazy(() =>
  import("../../reports/TaxComparisonView").then((m) => ({ default: m.TaxComparisonView })),
);
const OrganizeFilesView = lazy(() => import("../../organize/view/OrganizeFilesView").then((m) => ({ default: m.OrganizeFilesView })));
const SettingsPage = lazy(() => import("../../settings/SettingsPage").then((m) => ({ default: m.SettingsPage })));

const workspaceChildren: RouteObject[] = [
  { index: true, element: <ChatHome />, errorElement },
  { path: "organize-files", element: <OrganizeFilesView />, errorElement },
  { path: "tax-document-receipt", element: <TaxComparisonView />, errorElement },
  { path: "markdown-editor", element: <MarkdownEditorView />, errorElement },
  { path: "settings", element: <SettingsPage />, errorElement },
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
            <Workspace />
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
