// The signed-in sidebar: the organisation switcher, the links to the five views, the account menu, the
// brand and the collapse button.

import type { ReactNode } from "react";
import { NavLink, useLocation } from "react-router-dom";

import { useScopedTranslator, type KeyIn } from "../../core/languages";
import { AccountMenu } from "./AccountMenu";
import { BrandMark, ChevronIcon, CompareIcon, FolderIcon, GearIcon, HomeIcon, NoteIcon } from "./icons";
import { OrgSwitcher } from "./OrgSwitcher";
import type { SidebarOrganization } from "./org_avatar";
import { useSidebarCollapsed } from "./sidebar_collapsed";
import "./sidebar.css";

type LinkLabel = KeyIn<"app.sidebar.links">;

export const SIDEBAR_LINKS: ReadonlyArray<{ to: string; label: LinkLabel; icon: () => ReactNode }> = [
  { to: "/", label: "home", icon: HomeIcon },
  { to: "/organize-files", label: "organizeFiles", icon: FolderIcon },
  { to: "/tax-document-receipt", label: "compareTaxYears", icon: CompareIcon },
  { to: "/markdown-editor", label: "markdownEditor", icon: NoteIcon },
  { to: "/settings", label: "settings", icon: GearIcon },
];

export interface SidebarProps {
  organizations: readonly SidebarOrganization[];
  active: SidebarOrganization;
  email: string | null;
  onSwitchOrganization(orgId: string): void;
  onSignOut(): void;
}

export function Sidebar({ organizations, active, email, onSwitchOrganization, onSignOut }: SidebarProps) {
  const t = useScopedTranslator("app.sidebar");
  const { isCollapsed, toggleCollapse } = useSidebarCollapsed();
  const { pathname } = useLocation();
  return (
    <nav className={`sidebar app-sidebar${isCollapsed ? " collapsed" : ""}`} aria-label={t("navigation")} data-collapsed={isCollapsed}>
      <div className="sidebar-top">
        <OrgSwitcher organizations={organizations} active={active} collapsed={isCollapsed} onSwitch={onSwitchOrganization} />
      </div>
      <ul className="sidebar-links">
        {SIDEBAR_LINKS.map(({ to, label, icon: Icon }) => {
          const text = t(`links.${label}`);
          // Only the exact path is the current page.
          const current = pathname === to;
          return (
            <li key={to}>
              <NavLink
                to={to}
                end
                className={current ? "sidebar-link active" : "sidebar-link"}
                aria-current={current ? "page" : undefined}
                title={isCollapsed ? text : undefined}
              >
                <Icon />
                <span className={isCollapsed ? "sr-only" : "sidebar-link-label"}>{text}</span>
              </NavLink>
            </li>
          );
        })}
      </ul>
      <div className="sidebar-bottom">
        <AccountMenu email={email} collapsed={isCollapsed} onSignOut={onSignOut} />
        <div className="sidebar-brand">
          <BrandMark />
          <span className={isCollapsed ? "sr-only" : "sidebar-brand-text"}>{t("brand")}</span>
        </div>
      </div>
      <button type="button" className="sidebar-collapse" onClick={toggleCollapse} aria-label={isCollapsed ? t("expand") : t("collapse")}>
        <ChevronIcon direction={isCollapsed ? "right" : "left"} />
      </button>
    </nav>
  );
}
