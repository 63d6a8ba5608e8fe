// The active organisation at the top of the sidebar, and a menu of the others when there are any.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";

import { useScopedTranslator } from "../../core/languages";
import { ChevronIcon } from "./icons";
import { OrgAvatar, type SidebarOrganization } from "./org_avatar";

export function OrgSwitcher({
  organizations,
  active,
  collapsed,
  onSwitch,
}: {
  organizations: readonly SidebarOrganization[];
  active: SidebarOrganization;
  collapsed: boolean;
  onSwitch(orgId: string): void;
}) {
  const t = useScopedTranslator("app.sidebar");
  const canSwitch = organizations.length > 1;
  const face = (
    <>
      <OrgAvatar org={active} size="trigger" />
      {!collapsed && <span className="org-switcher-name">{active.name}</span>}
    </>
  );
  if (!canSwitch) {
    return (
      <div className="org-switcher-trigger org-switcher-single" title={collapsed ? active.name : undefined}>
        {face}
        {collapsed && <span className="sr-only">{active.name}</span>}
      </div>
    );
  }
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger className="org-switcher-trigger" aria-label={`${t("switchOrganization")}: ${active.name}`}>
        {face}
        {!collapsed && <ChevronIcon direction="down" />}
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu-content org-switcher-menu" side={collapsed ? "right" : "bottom"} align="start" sideOffset={6}>
          <DropdownMenu.Label className="menu-label">{t("switchOrganization")}</DropdownMenu.Label>
          <DropdownMenu.Separator className="menu-separator" />
          {organizations.map((org) => {
            const isActive = org.id === active.id;
            return (
              <DropdownMenu.Item
                key={org.id}
                className="menu-item org-switcher-item"
                disabled={isActive}
                onSelect={() => {
                  if (!isActive) onSwitch(org.id);
                }}
              >
                <OrgAvatar org={org} size="list" />
                <span className="org-switcher-item-name">{org.name}</span>
                {isActive && <span className="org-switcher-current">{t("current")}</span>}
              </DropdownMenu.Item>
            );
          })}
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
