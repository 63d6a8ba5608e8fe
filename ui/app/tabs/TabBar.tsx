// A row of tabs over a view: roving focus with the arrow keys (wrapping), Home and End; a close button on
// the active tab and on the hovered one; a new-tab button that says why it is disabled.

import { useEffect, useRef, type KeyboardEvent } from "react";

import "./tab_bar.css";

export interface TabBarTab {
  id: string;
  label?: string;
  defaultLabel?: string;
}

export interface TabBarTexts {
  newTab: string;
  closeTab: string;
  defaultLabel: string;
  newTabDisabledTooltip: string;
}

export interface TabBarProps<T extends TabBarTab> extends TabBarTexts {
  tabs: readonly T[];
  activeTabId: string | null;
  onTabSelect(tabId: string): void;
  onTabClose(tabId: string): void;
  onNewTab(): void;
  canClose(tab: T): boolean;
  canCreate: boolean;
  maxTabs: number;
  /** Names the row for assistive technology. */
  ariaLabel?: string;
}

export function tabCaption(tab: TabBarTab, fallback: string): string {
  return tab.label || tab.defaultLabel || fallback;
}

/** The tab a key moves to from `index`, or undefined for a key the bar does not handle. */
export function tabIndexForKey(key: string, index: number, count: number): number | undefined {
  if (count === 0) return undefined;
  switch (key) {
    case "ArrowRight":
      return (index + 1) % count;
    case "ArrowLeft":
      return (index - 1 + count) % count;
    case "Home":
      return 0;
    case "End":
      return count - 1;
    default:
      return undefined;
  }
}

export function TabBar<T extends TabBarTab>(props: TabBarProps<T>) {
  const { tabs, activeTabId, onTabSelect, onTabClose, onNewTab, canClose, canCreate, maxTabs } = props;
  const tabButtons = useRef(new Map<string, HTMLButtonElement>());

  useEffect(() => {
    if (activeTabId === null) return;
    const button = tabButtons.current.get(activeTabId);
    if (typeof button?.scrollIntoView === "function") button.scrollIntoView({ behavior: "smooth", block: "nearest", inline: "nearest" });
  }, [activeTabId]);

  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const next = tabIndexForKey(event.key, index, tabs.length);
    const target = next === undefined ? undefined : tabs[next];
    if (target === undefined) return;
    event.preventDefault();
    onTabSelect(target.id);
    tabButtons.current.get(target.id)?.focus();
  };

  const creationAllowed = canCreate && tabs.length < maxTabs;
  return (
    <div className="tab-bar">
      <div className="tab-bar-tabs" role="tablist" aria-label={props.ariaLabel}>
        {tabs.map((tab, index) => {
          const active = tab.id === activeTabId;
          const caption = tabCaption(tab, props.defaultLabel);
          return (
            <div key={tab.id} className={active ? "tab-bar-item active" : "tab-bar-item"}>
              <button
                type="button"
                role="tab"
                id={`tab-${tab.id}`}
                aria-selected={active}
                tabIndex={active ? 0 : -1}
                className="tab-bar-tab"
                title={caption}
                ref={(element) => {
                  if (element) tabButtons.current.set(tab.id, element);
                  else tabButtons.current.delete(tab.id);
                }}
                onClick={() => onTabSelect(tab.id)}
                onKeyDown={(event) => onKeyDown(event, index)}
              >
                {caption}
              </button>
              {canClose(tab) && (
                <button
                  type="button"
                  className="tab-bar-close"
                  aria-label={`${props.closeTab} ${caption}`}
                  title={props.closeTab}
                  tabIndex={active ? 0 : -1}
                  onClick={(event) => {
                    event.stopPropagation();
                    onTabClose(tab.id);
                  }}
                >
                  ×
                </button>
              )}
            </div>
          );
        })}
      </div>
      {/* A disabled button gets no pointer events in some engines; the wrapper carries the tooltip. */}
      <span className="tab-bar-new-wrap" title={creationAllowed ? props.newTab : props.newTabDisabledTooltip}>
        <button
          type="button"
          className="tab-bar-new"
          aria-label={props.newTab}
          title={creationAllowed ? props.newTab : props.newTabDisabledTooltip}
          disabled={!creationAllowed}
          onClick={onNewTab}
        >
          +
        </button>
      </span>
    </div>
  );
}
