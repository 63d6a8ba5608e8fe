// The Markdown editor: notes in tabs, each a source editor beside its live preview, and Save as PDF.

import { useEffect, useRef, useState, type KeyboardEvent, type PointerEvent } from "react";
import { useLocation, useNavigate, useNavigationType } from "react-router-dom";

import { useScopedTranslator } from "../core/languages";
import { useOrganizations } from "../core/orgs/OrganizationsProvider";
import type { Organization } from "../core/orgs/organizations";
import { TabBar } from "../core/tabs/TabBar";
import type { TabStore } from "../core/tabs/tab_store";
import { useTabs } from "../core/tabs/use_tabs";
import { useToast } from "../core/ui/toast";
import { EditorToolbar } from "./EditorToolbar";
import { clampSplit, readStoredSplit, storeSplit } from "./editor_split";
import { MarkdownPreview } from "./MarkdownPreview";
import { markdownTabStore, MAX_MARKDOWN_TABS, saveMarkdownContent, type MarkdownPayload, type MarkdownTab } from "./markdown_tabs";
import { NoteEditor, type NoteEditorHandle } from "./NoteEditor";
import { canSaveAsPdf } from "./save_availability";
import { SaveAsPdfButton, type SaveAsPdfButtonProps } from "./SaveAsPdfButton";

import "./markdown_editor.css";

type MarkdownStore = TabStore<MarkdownTab, MarkdownPayload>;

// Navigations whose content has been opened; a reload or a return must not open it again.
const handledNavigations = new Set<string>();

function initialContentOf(state: unknown): string | undefined {
  if (typeof state !== "object" || state === null) return undefined;
  const content = (state as { initialContent?: unknown }).initialContent;
  return typeof content === "string" ? content : undefined;
}

function useOpenWithContent(store: MarkdownStore) {
  const location = useLocation();
  const navigationType = useNavigationType();
  const navigate = useNavigate();
  const toast = useToast();
  const tabTexts = useScopedTranslator("app.tabs");
  useEffect(() => {
    const content = initialContentOf(location.state);
    if (content === undefined || navigationType === "POP" || handledNavigations.has(location.key)) return;
    const opened = store.tryUpsertTabAndActivate({ tabId: crypto.randomUUID(), payload: { content } });
    if (!opened.ok) {
      toast({ title: tabTexts("newTabDisabledAtCapacity"), variant: "destructive" });
      return;
    }
    handledNavigations.add(location.key);
    navigate(`${location.pathname}${location.search}`, { replace: true, state: null });
  }, [location.key]); // eslint-disable-line react-hooks/exhaustive-deps
}

function SplitDivider({ split, onMove, onCommit }: { split: number; onMove(value: number): void; onCommit(value: number): void }) {
  const dragging = useRef(false);
  const shareAt = (event: PointerEvent<HTMLDivElement>) => {
    const container = event.currentTarget.parentElement!.getBoundingClientRect();
    return clampSplit(((event.clientX - container.left) / container.width) * 100);
  };
  return (
    <div
      className="split-divider"
      role="separator"
      aria-orientation="vertical"
      aria-label="Adjust editor width"
      aria-valuemin={20}
      aria-valuemax={80}
      aria-valuenow={Math.round(split)}
      tabIndex={0}
      onPointerDown={(event) => {
        dragging.current = true;
        event.currentTarget.setPointerCapture?.(event.pointerId);
      }}
      onPointerMove={(event) => {
        if (dragging.current) onMove(shareAt(event));
      }}
      onPointerUp={(event) => {
        if (!dragging.current) return;
        dragging.current = false;
        onCommit(shareAt(event));
      }}
      onKeyDown={(event: KeyboardEvent<HTMLDivElement>) => {
        const step = event.key === "ArrowLeft" ? -1 : event.key === "ArrowRight" ? 1 : 0;
        if (step === 0) return;
        event.preventDefault();
        onCommit(clampSplit(split + step));
      }}
    />
  );
}

interface NoteWorkspaceProps extends Pick<SaveAsPdfButtonProps, "organization" | "save"> {
  store: MarkdownStore;
  tabId: string;
}

function NoteWorkspace({ store, tabId, organization, save }: NoteWorkspaceProps) {
  const t = useScopedTranslator("app.markdownEditor");
  const [initialText] = useState(() => store.loadPayload(tabId)?.content ?? "");
  const [text, setText] = useState(initialText);
  const textRef = useRef(initialText);
  const [split, setSplit] = useState(readStoredSplit);
  const editor = useRef<NoteEditorHandle>(null);

  const commitSplit = (value: number) => {
    setSplit(value);
    storeSplit(value);
  };

  return (
    <div className="note-workspace">
      {canSaveAsPdf() && <SaveAsPdfButton currentText={() => textRef.current} organization={organization} save={save} />}
      <div className="note-panes" style={{ gridTemplateColumns: `${split}% auto 1fr` }}>
        <div className="note-source">
          <EditorToolbar editor={editor} />
          <NoteEditor
            ref={editor}
            initialText={initialText}
            label={t("editorLabel")}
            onTextChange={(next) => {
              textRef.current = next;
              setText(next);
            }}
            onSave={(next) => saveMarkdownContent(store, tabId, next)}
          />
        </div>
        <SplitDivider split={split} onMove={setSplit} onCommit={commitSplit} />
        <MarkdownPreview text={text} label={t("previewLabel")} />
      </div>
    </div>
  );
}

/** The route: the editor under the shell's active organisation. */
export function MarkdownEditorView() {
  const { state } = useOrganizations();
  return <MarkdownEditorScreen organization={state.status === "ready" ? state.active : undefined} />;
}

export interface MarkdownEditorScreenProps extends Pick<SaveAsPdfButtonProps, "save"> {
  store?: MarkdownStore;
  organization: Organization | undefined;
}

export function MarkdownEditorScreen({ store = markdownTabStore, organization, save }: MarkdownEditorScreenProps) {
  const t = useScopedTranslator("app.markdownEditor");
  const tabTexts = useScopedTranslator("app.tabs");
  const tabs = useTabs(store);
  useOpenWithContent(store);
  const active = tabs.tabs.find((tab) => tab.id === tabs.activeTabId);

  return (
    <div className="markdown-editor">
      <h1 className="sr-only">{t("title")}</h1>
      <TabBar
        tabs={tabs.tabs}
        activeTabId={tabs.activeTabId}
        onTabSelect={tabs.switchTab}
        onTabClose={tabs.closeTab}
        onNewTab={() => void tabs.createTab()}
        canClose={() => tabs.tabs.length > 1}
        canCreate={tabs.canCreateTab}
        maxTabs={MAX_MARKDOWN_TABS}
        newTab={tabTexts("newTab")}
        closeTab={tabTexts("closeTab")}
        defaultLabel={t("tabs.defaultLabel")}
        newTabDisabledTooltip={tabTexts("newTabDisabledAtCapacity")}
        scrollTabsBack={tabTexts("scrollTabsBack")}
        scrollTabsForward={tabTexts("scrollTabsForward")}
        ariaLabel={t("tabs.tabsLabel")}
      />
      <div className="markdown-editor-body" role="tabpanel" aria-labelledby={active ? `tab-${active.id}` : undefined}>
        {active && <NoteWorkspace key={active.id} store={store} tabId={active.id} organization={organization} save={save} />}
      </div>
    </div>
  );
}
