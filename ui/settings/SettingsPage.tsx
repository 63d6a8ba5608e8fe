// The organisation settings at "/settings": profile and logo, naming conventions and the local cache, in
// three tabs. Members see every tab read-only.

import type { SupabaseClient } from "@supabase/supabase-js";
import * as Tabs from "@radix-ui/react-tabs";
import { lazy, Suspense, useCallback, useEffect, useMemo, useState } from "react";
import { useLocation } from "react-router-dom";

import { emit, listenUntilStopped } from "../bridge";
import { backend } from "../core/backend/client";
import { useScopedTranslator } from "../core/languages";
import { useOrganizations } from "../core/orgs/OrganizationsProvider";
import { ORG_SETTINGS_COLUMNS, readOrgSettings } from "../core/orgs/org_settings";
import type { OrgRole } from "../core/orgs/organizations";
import { ORG_SETTINGS_UPDATED } from "../base/storage_names";
import { captureFailure } from "../core/telemetry/capture_failure";
import { useToast } from "../core/ui/toast";
import { saveOrgSettings, type OrgSettingsUpdate, type SettingsBackend } from "./org_settings_service";
import { ProfileTab } from "./ProfileTab";
import type { SettingsRow } from "./tab_props";
import "./settings.css";

const NamingSettingsTab = lazy(() => import("./NamingSettingsTab"));
const SidecarCacheSettingsTab = lazy(() => import("./SidecarCacheSettingsTab"));

export interface SettingsOrganization {
  id: string;
  name: string;
  role: OrgRole;
}

function TabPlaceholder() {
  return (
    <div className="settings-tab-placeholder" aria-hidden="true">
      <div />
      <div />
    </div>
  );
}

export function SettingsView({ client, org }: { client: SupabaseClient; org: SettingsOrganization | undefined }) {
  const t = useScopedTranslator("app.settings");
  const toast = useToast();
  const location = useLocation();
  const [row, setRow] = useState<SettingsRow>(null);
  const [loading, setLoading] = useState(true);
  const orgId = org?.id;

  const load = useCallback(async () => {
    if (orgId === undefined) {
      setRow(null);
      setLoading(false);
      return;
    }
    try {
      setRow(await readOrgSettings(client, orgId, ORG_SETTINGS_COLUMNS));
    } catch (error) {
      captureFailure(error, { feature: "settings", action: "load" });
    } finally {
      setLoading(false);
    }
  }, [client, orgId]);

  useEffect(() => {
    void load();
  }, [load, location.key]);
  useEffect(() => listenUntilStopped(ORG_SETTINGS_UPDATED, () => void load()), [load]);

  const settingsBackend = useMemo<SettingsBackend>(() => ({ client, orgId }), [client, orgId]);
  const save = useCallback((update: OrgSettingsUpdate) => saveOrgSettings(settingsBackend, update), [settingsBackend]);
  const announce = useCallback(() => void emit(ORG_SETTINGS_UPDATED).catch(() => {}), []);
  const onSaved = useCallback(
    (successText: string) => {
      toast({ title: successText });
      void load();
      announce();
    },
    [toast, load, announce],
  );

  if (loading) return <p className="settings-loading">{t("loading")}</p>;

  const readOnly = org?.role === "member";
  const tabProps = { row, readOnly, save, onSaved };
  return (
    <div className="settings-page">
      <h1>{t("title")}</h1>
      <p className="settings-intro">
        {org !== undefined && org.name.trim() !== "" ? t("description", { orgName: org.name }) : t("descriptionNoName")}
      </p>
      <Tabs.Root defaultValue="naming" className="settings-tabs">
        <Tabs.List className="settings-tab-list">
          <Tabs.Trigger value="orgProfile" className="settings-tab">
            {t("tabs.orgProfile")}
          </Tabs.Trigger>
          <Tabs.Trigger value="naming" className="settings-tab">
            {t("tabs.naming")}
          </Tabs.Trigger>
          <Tabs.Trigger value="sidecarCache" className="settings-tab">
            {t("tabs.sidecarCache")}
          </Tabs.Trigger>
        </Tabs.List>
        <Tabs.Content value="orgProfile" className="settings-tab-panel">
          <ProfileTab {...tabProps} backend={settingsBackend} onLogoChanged={announce} />
        </Tabs.Content>
        <Tabs.Content value="naming" className="settings-tab-panel">
          <Suspense fallback={<TabPlaceholder />}>
            <NamingSettingsTab {...tabProps} />
          </Suspense>
        </Tabs.Content>
        <Tabs.Content value="sidecarCache" className="settings-tab-panel">
          <Suspense fallback={<TabPlaceholder />}>
            <SidecarCacheSettingsTab {...tabProps} />
          </Suspense>
        </Tabs.Content>
      </Tabs.Root>
    </div>
  );
}

/** The route's view: the active organisation of the shell and the page's backend client. */
export function SettingsPage() {
  const { state } = useOrganizations();
  const active = state.status === "ready" ? state.active : undefined;
  const org = active !== undefined ? { id: active.id, name: active.name, role: active.role } : undefined;
  return <SettingsView key={org?.id ?? "none"} client={backend()} org={org} />;
}
