// The signed-in frame: organisation loading, the setup view without an organisation, else the sidebar
// beside the main region.

import { NavLink, Outlet } from "react-router-dom";

import { OrganizationsProvider, useOrganizations } from "../orgs/OrganizationsProvider";
import { useAuthContext } from "../session/AuthProvider";
import { useTranslator } from "../languages";
import { LoadingScreen } from "../ui/Spinner";
import { ShortcutScopeProvider } from "./shortcut_scopes";

const SIDEBAR_LINKS = [
  { to: "/", label: "Home", end: true },
  { to: "/organize-files", label: "Organize Files", end: false },
  { to: "/tax-document-receipt", label: "Compare Tax Years", end: false },
  { to: "/markdown-editor", label: "Markdown Editor", end: false },
  { to: "/settings", label: "Settings", end: false },
];

const INITIAL_SHORTCUT_SCOPES = ["navigation", "list", "context"];

function SkipLink() {
  const t = useTranslator();
  return (
    <a className="skip-link" href="#main-content">
      {t("common.skipToMain")}
    </a>
  );
}

function Sidebar() {
  const { signOut } = useAuthContext();
  const signOutAndLeave = async () => {
    try {
      await signOut();
    } finally {
      window.location.assign("/sign-in");
    }
  };
  return (
    <nav className="sidebar" aria-label="Main">
      <ul>
        {SIDEBAR_LINKS.map((link) => (
          <li key={link.to}>
            <NavLink to={link.to} end={link.end}>
              {link.label}
            </NavLink>
          </li>
        ))}
      </ul>
      <button type="button" className="sidebar-sign-out" onClick={() => void signOutAndLeave()}>
        Sign out
      </button>
    </nav>
  );
}

function ShellContent() {
  const { state, reload } = useOrganizations();
  const t = useTranslator();
  if (state.status === "loading") {
    return (
      <>
        <SkipLink />
        <main id="main-content">
          <LoadingScreen />
        </main>
      </>
    );
  }
  if (state.status === "failed") {
    return (
      <main id="main-content" className="org-state">
        <h1>{t("org.loadFailed.title")}</h1>
        <button type="button" className="primary" onClick={() => void reload()}>
          {t("org.loadFailed.retry")}
        </button>
      </main>
    );
  }
  if (state.active === undefined) {
    return (
      <main id="main-content" className="org-state">
        <h1>{t("org.setup.title")}</h1>
        <p>{t("org.setup.text")}</p>
      </main>
    );
  }
  return (
    <ShortcutScopeProvider initialScopes={INITIAL_SHORTCUT_SCOPES}>
      <div className="app-shell">
        <SkipLink />
        <Sidebar />
        <main id="main-content" className="main-region">
          <Outlet />
        </main>
      </div>
    </ShortcutScopeProvider>
  );
}

export function AppShell() {
  return (
    <OrganizationsProvider>
      <ShellContent />
    </OrganizationsProvider>
  );
}
