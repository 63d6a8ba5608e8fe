// The home view: the chat tabs over the chat of the active tab. The chat is keyed by the conversation id,
// so it is rebuilt whenever the active tab changes.

import type { ReactNode } from "react";

import { TabBar } from "../core/tabs/TabBar";
import { useScopedTranslator } from "../core/languages";
import { useOrganizations } from "../core/orgs/OrganizationsProvider";
import { MAX_CHAT_TABS, useChatTabs, type ChatTabsDependencies } from "./chat_tabs";

import "./chat_workspace.css";

export interface ChatPanelProps {
  conversationId: string;
  /** Gives the tab the label of its first message. */
  onFirstMessage(text: string): void;
}

export interface ChatWorkspaceProps extends Pick<ChatTabsDependencies, "onConversationClosed" | "reportTabIds" | "store"> {
  /** Renders the chat of one conversation; a placeholder panel stands in without it. */
  renderChat?: (props: ChatPanelProps) => ReactNode;
}

/** Stands where the chat of the active conversation goes. */
export function ChatPanelSlot({ conversationId }: ChatPanelProps) {
  const t = useScopedTranslator("chatTabs");
  return (
    <section className="chat-panel-slot" data-conversation-id={conversationId} aria-label={t("panelLabel")}>
      <p>{t("emptyChat")}</p>
    </section>
  );
}

function useActiveOrganization(): { orgId: string | null; orgKnown: boolean } {
  const { state } = useOrganizations();
  return state.status === "ready" ? { orgId: state.active?.id ?? null, orgKnown: true } : { orgId: null, orgKnown: false };
}

/** The home route: the workspace under the shell's active organisation. */
export function ChatWorkspace(props: ChatWorkspaceProps) {
  return <ChatWorkspaceView {...props} {...useActiveOrganization()} />;
}

export function ChatWorkspaceView({
  renderChat,
  onConversationClosed,
  reportTabIds,
  store,
  orgId,
  orgKnown,
}: ChatWorkspaceProps & { orgId: string | null; orgKnown: boolean }) {
  const t = useScopedTranslator("chatTabs");
  const tabBarTexts = useScopedTranslator("app.tabs");
  const viewTitle = useScopedTranslator("app.sidebar.links")("home");
  const chatTabs = useChatTabs({ store, onConversationClosed, reportTabIds, orgId, orgKnown });
  const { tabs, activeTabId } = chatTabs;
  const active = tabs.find((tab) => tab.id === activeTabId);
  const panelProps: ChatPanelProps | undefined = active && {
    conversationId: active.id,
    onFirstMessage: (text) => chatTabs.updateTabLabel(active.id, text),
  };

  return (
    <div className="chat-workspace">
      {/* The view's name for those who move by headings; the tabs show it to everyone else. */}
      <h1 className="sr-only">{viewTitle}</h1>
      <TabBar
        tabs={tabs}
        activeTabId={activeTabId}
        onTabSelect={chatTabs.switchTab}
        onTabClose={chatTabs.closeTab}
        onNewTab={() => void chatTabs.createTab()}
        canClose={() => tabs.length > 1}
        canCreate={chatTabs.canCreateTab}
        maxTabs={MAX_CHAT_TABS}
        newTab={tabBarTexts("newTab")}
        closeTab={tabBarTexts("closeTab")}
        defaultLabel={t("newChat")}
        newTabDisabledTooltip={tabBarTexts("newTabDisabledAtCapacity")}
        scrollTabsBack={tabBarTexts("scrollTabsBack")}
        scrollTabsForward={tabBarTexts("scrollTabsForward")}
        ariaLabel={t("tabsLabel")}
      />
      <div className="chat-workspace-panel" role="tabpanel" aria-labelledby={active ? `tab-${active.id}` : undefined}>
        {panelProps && (renderChat ? <ChatPanelHost key={panelProps.conversationId} {...panelProps} render={renderChat} /> : <ChatPanelSlot key={panelProps.conversationId} {...panelProps} />)}
      </div>
    </div>
  );
}

function ChatPanelHost({ render, ...props }: ChatPanelProps & { render: (props: ChatPanelProps) => ReactNode }) {
  return <>{render(props)}</>;
}
