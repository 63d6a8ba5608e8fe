// A row of tabs over a view: roving focus with the arrow keys (wrapping), Home and End; a close button on
// the active tab and on the hovered one; a new-tab button that says why it is disabled. A row wider than
// its room scrolls by the wheel and by two arrow buttons at its ends, never by a scrollbar: an overlay bar
// would lie over the lower half of the labels and take their clicks.

import { useCallback, useEffect, useLayoutEffect, useRef, useState, type KeyboardEvent, type WheelEvent } from "react";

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
  scrollTabsBack: string;
  scrollTabsForward: string;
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

/** Which ends of a scrolled row hide tabs; a pixel of rounding hides nothing. */
export function hiddenEnds(row: { scrollLeft: number; clientWidth: number; scrollWidth: number }): { before: boolean; after: boolean } {
  return { before: row.scrollLeft > 1, after: row.scrollLeft + row.clientWidth < row.scrollWidth - 1 };
}

/** Pixels a wheel turn moves the row sideways: the larger of its two directions, lines and pages in pixels. */
export function wheelShift(event: { deltaX: number; deltaY: number; deltaMode: number }, pageWidth: number): number {
  const delta = Math.abs(event.deltaX) > Math.abs(event.deltaY) ? event.deltaX : event.deltaY;
  if (event.deltaMode === 1) return delta * 16;
  if (event.deltaMode === 2) return delta * pageWidth;
  return delta;
}

export function TabBar<T extends TabBarTab>(props: TabBarProps<T>) {
  const { tabs, activeTabId, onTabSelect, onTabClose, onNewTab, canClose, canCreate, maxTabs } = props;
  const tabButtons = useRef(new Map<string, HTMLButtonElement>());
  const row = useRef<HTMLDivElement>(null);
  const [ends, setEnds] = useState({ before: false, after: false });

  const measureEnds = useCallback(() => {
    const element = row.current;
    if (element === null) return;
    const next = hiddenEnds(element);
    setEnds((current) => (current.before === next.before && current.after === next.after ? current : next));
  }, []);

  useLayoutEffect(measureEnds, [tabs, measureEnds]);

  useEffect(() => {
    const element = row.current;
    if (element === null || typeof ResizeObserver === "undefined") return;
    const observer = new ResizeObserver(() => measureEnds());
    observer.observe(element);
    return () => observer.disconnect();
  }, [measureEnds]);

  const scrollRowBy = (pixels: number) => {
    const element = row.current;
    if (element === null) return;
    element.scrollLeft = Math.max(0, Math.min(element.scrollLeft + pixels, element.scrollWidth - element.clientWidth));
    measureEnds();
  };

  const onWheel = (event: WheelEvent<HTMLDivElement>) => {
    const element = row.current;
    if (element === null || element.scrollWidth <= element.clientWidth) return;
    scrollRowBy(wheelShift(event, element.clientWidth));
  };
  // The active tab in view, again once the arrows took their room at the row's ends.
  const scrolls = ends.before || ends.after;
  useEffect(() => {
    if (activeTabId === null) return;
    // The tab with its close button.
    const item = tabButtons.current.get(activeTabId)?.parentElement;
    if (typeof item?.scrollIntoView === "function") item.scrollIntoView({ behavior: "smooth", block: "nearest", inline: "nearest" });
  }, [activeTabId, scrolls]);
  const page = () => Math.max(80, Math.round((row.current?.clientWidth ?? 0) * 0.8));


  const onKeyDown = (event: KeyboardEvent<HTMLButtonElement>, index: number) => {
    const tab = tabs[index];
    if (event.key === "Delete" && tab !== undefined && canClose(tab)) {
      event.preventDefault();
      onTabClose(tab.id);
      return;
    }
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
      {scrolls && (
        <button type="button" className="tab-bar-scroll" aria-label={props.scrollTabsBack} title={props.scrollTabsBack} disabled={!ends.before} tabIndex={-1} onClick={() => scrollRowBy(-page())}>
          ‹
        </button>
      )}
      <div className="tab-bar-tabs" role="tablist" aria-label={props.ariaLabel} ref={row} onScroll={measureEnds} onWheel={onWheel}>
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
                aria-keyshortcuts={canClose(tab) ? "Delete" : undefined}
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
              {/* A tab list holds only tabs: the pointer's close button is kept from the accessibility tree, and
                  Delete on the tab closes it from the keyboard. */}
              {canClose(tab) && (
                <button
                  type="button"
                  className="tab-bar-close"
                  aria-hidden="true"
                  title={`${props.closeTab} ${caption}`}
                  tabIndex={-1}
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
      {scrolls && (
        <button type="button" className="tab-bar-scroll" aria-label={props.scrollTabsForward} title={props.scrollTabsForward} disabled={!ends.after} tabIndex={-1} onClick={() => scrollRowBy(page())}>
          ›
        </button>
      )}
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
