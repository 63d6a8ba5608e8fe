// The Compare Tax Years view: its own row of tabs over the active comparison. The active tab is mounted
// afresh, with a new bank under its grant scope, each time it becomes active.

import { useMemo } from "react";

import { backend } from "../core/backend/client";
import { buildSettings } from "../core/env/build_settings";
import { useScopedTranslator } from "../core/languages";
import { getFreshAccessToken } from "../core/session/fresh_access_token";
import { useBackgroundProcessingContext } from "../file-bank/background_processing_context";
import { TabBar } from "../core/tabs/TabBar";
import type { TabStore } from "../core/tabs/tab_store";
import { useTabs } from "../core/tabs/use_tabs";
import { taxReportGrantScope } from "../bridge";
import { scheduleGrantRevocation } from "../file-bank/background_processing";
import { systemTimers } from "../base/timers";
import { ComparisonTab } from "./ComparisonTab";
import { MAX_TDR_TABS, tdrTabStore, type TdrComparisonState, type TdrTab } from "./comparison_state";
import { filesLookup } from "./files_lookup";
import { TdrFileBankProvider } from "./tdr_file_bank";
import type { ReportServices } from "./use_tdr_report";

import "./reports.css";

export interface TaxComparisonViewProps {
  store?: TabStore<TdrTab, TdrComparisonState>;
  services?: (orgId: string) => ReportServices;
  pickFolderPath?: (scope: string) => Promise<string[]>;
}

function pageServices(orgId: string): ReportServices {
  return {
    generate: { baseUrl: buildSettings().supabaseUrl, getAccessToken: getFreshAccessToken },
    existingFileIds: filesLookup(backend(), orgId),
    timers: systemTimers,
  };
}

export function TaxComparisonView({ store = tdrTabStore, services = pageServices, pickFolderPath }: TaxComparisonViewProps) {
  const t = useScopedTranslator("app.taxDocumentReceipt");
  const tabBarTexts = useScopedTranslator("app.tabs");
  const { orgId, ready } = useBackgroundProcessingContext();
  const view = useTabs(store, {
    onCleanupOrphans: (ids) => store.cleanupOrphans(ids),
    onTabClosed: (tabId) => {
      if (orgId !== null) scheduleGrantRevocation(taxReportGrantScope(orgId, tabId));
    },
  });
  const reportServices = useMemo(() => (orgId === null ? null : services(orgId)), [orgId, services]);

  if (!ready || orgId === null || reportServices === null) {
    return (
      <section className="tdr-view tdr-no-org" role="status">
        <span className="tdr-no-org-icon" aria-hidden="true">
          ⚠
        </span>
        <p>{t("noActiveOrg")}</p>
      </section>
    );
  }
  const active = view.tabs.find((tab) => tab.id === view.activeTabId);
  const scope = active === undefined ? undefined : taxReportGrantScope(orgId, active.id);
  return (
    <div className="tdr-view">
      <TabBar
        tabs={view.tabs}
        activeTabId={view.activeTabId}
        onTabSelect={view.switchTab}
        onTabClose={view.closeTab}
        onNewTab={() => void view.createTab()}
        canClose={() => view.tabs.length > 1}
        canCreate={view.canCreateTab}
        maxTabs={MAX_TDR_TABS}
        newTab={tabBarTexts("newTab")}
        closeTab={tabBarTexts("closeTab")}
        defaultLabel={t("tabs.defaultLabel")}
        newTabDisabledTooltip={tabBarTexts("newTabDisabledAtCapacity")}
        scrollTabsBack={tabBarTexts("scrollTabsBack")}
        scrollTabsForward={tabBarTexts("scrollTabsForward")}
        ariaLabel={t("tabs.tabsLabel")}
      />
      <div className="tdr-panel" role="tabpanel" aria-labelledby={active ? `tab-${active.id}` : undefined}>
        {active !== undefined && scope !== undefined && (
          <TdrFileBankProvider key={active.id} scope={scope}>
            <ComparisonTab
              orgId={orgId}
              tabId={active.id}
              store={store}
              services={reportServices}
              {...(pickFolderPath !== undefined ? { pickFolderPath } : {})}
            />
          </TdrFileBankProvider>
        )}
      </div>
    </div>
  );
}
