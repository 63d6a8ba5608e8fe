// The plan card of an `organize_files` call: the proposal's operations to accept or dismiss, deletions
// guarded by the typed confirmation, "Apply" and "Manual takeover", then the run's live status.

import { useEffect, useId, useMemo, useRef, useState, type KeyboardEvent } from "react";

import { baseName } from "../../../base/paths";
import { useScopedTranslator, useTranslator, type TextKey } from "../../../core/languages";
import { FilePathLink, relativePath } from "../../../core/paths";
import { useDestructiveConfirm } from "../../../organize/confirm/DestructiveConfirmDialog";
import {
  applyReviewOf,
  deletionTargetOf,
  reviewItemsOf,
  type ReviewItem,
  type ReviewStatus,
  type UserReview,
} from "../../../organize/execution";
import { appliedCounts, appliedSummaryText } from "../../../organize/execution/applied_summary";
import { rowOutcomeText, rowOutcomes } from "../../../organize/execution/row_outcomes";
import { OPERATION_TYPES, type OrganizeOperationType } from "../../../organize/plan";
import { isInvalidFilename } from "../../../domain/naming";
import { useCardNamingSettings, useCardPathOpener, useCardSelections } from "../card_scope";
import type { ToolCardProps } from "../../../assistant/cards/registry";
import {
  displayRootOf,
  executionStatusLine,
  inManualTakeover,
  proposalOf,
  readCardOutput,
  reviewTone,
  type OrganizeCardData,
} from "./card_model";
import type { PlanSelection } from "../../chat_snapshots";
import { planCardHolds, type CardHolds } from "./card_holds";
import { leftOutReason, type LeftOutReason } from "./left_out";
import { buildFolderTree, folderCounter, holdsMoreThanOwnOperations, type FolderNode, type TreeNode } from "./folder_tree";

import "./organize_plan_card.css";

type Grouping = "folder" | "type";

const COUNT_KEYS = { accepted: "countAccepted", dismissed: "countDismissed", pending: "countPending" } as const;

const NO_STATUSES: Readonly<Record<string, ReviewStatus>> = {};

/** What rows set on the card were set against: the tool call, its stored review and its rows' ids. */
function selectionBasis(toolCallId: string, review: UserReview | undefined, items: readonly ReviewItem[]): string {
  const reviewed = review === undefined ? null : [review.action, review.acceptedOperations, review.dismissedOperations];
  return JSON.stringify([toolCallId, reviewed, items.map((item) => item.id)]);
}

const isDeletion = (item: Pick<ReviewItem, "operationType">) => item.operationType === "deleteFile" || item.operationType === "deleteDirectory";

/** The path a row stands for: what a deletion trashes, else the destination (or the source). */
const shownPath = (item: ReviewItem) => (isDeletion(item) ? deletionTargetOf(item) : item.destinationPath ?? item.sourcePath) ?? "";

export function OrganizePlanCard(props: ToolCardProps & { holds?: CardHolds }) {
  const t = useScopedTranslator("chat.organize");
  const data = useMemo(() => readCardOutput(props.output), [props.output]);
  const editing = inManualTakeover(data);
  // Once reviewed, the review holds the decision: the rows set before it are no longer kept.
  const settled = data.userReview !== undefined && !editing;
  const selections = useCardSelections();
  const { toolCallId } = props;
  useEffect(() => {
    if (settled) selections?.keep(toolCallId, undefined);
  }, [settled, selections, toolCallId]);

  if (settled && data.userReview !== undefined) {
    return <ReviewSummary data={data} review={data.userReview} input={props.input} toolCallId={props.toolCallId} />;
  }
  if (props.state === "error") {
    const text = typeof props.output === "string" && props.output.trim() !== "" ? props.output : t("toolFailed");
    return (
      <section className="organize-card organize-card-failure" aria-label={t("toolFailedTitle")}>
        <h3>{t("toolFailedTitle")}</h3>
        <p>{text}</p>
      </section>
    );
  }
  const preflight = data.toolResult?.preflight;
  if (preflight !== undefined && !preflight.ready && preflight.issues.length > 0) {
    const title = preflight.issues[0]?.code === "noPickedRoot" ? t("preflight.noRootSelectedTitle") : t("preflight.planValidationFailedTitle");
    return (
      <section className="organize-card organize-card-failure" aria-label={title}>
        <h3>{title}</h3>
        <ul className="organize-card-issues">
          {preflight.issues.map((issue, i) => (
            <li key={i}>
              {issue.message}
              {issue.code === "validation" && issue.message.startsWith("Source file does not exist:") && (
                <p className="organize-card-hint">{t("preflight.sourceNotFoundHint")}</p>
              )}
            </li>
          ))}
        </ul>
        {data.toolResult?.message ? <p>{data.toolResult.message}</p> : null}
      </section>
    );
  }
  const proposal = proposalOf(props.input, data);
  if (proposal.operations.length === 0) {
    if (props.inputStreaming || props.output === undefined) {
      return (
        <p className="organize-card-busy" role="status">
          {t("buildingPlan")}
        </p>
      );
    }
    return <p className="organize-card">{data.toolResult?.message || t("noChanges")}</p>;
  }
  return <InteractiveReview {...props} data={data} editing={editing} />;
}

function ReviewSummary({ data, review, input, toolCallId }: { data: OrganizeCardData; review: UserReview; input: ToolCardProps["input"]; toolCallId: string }) {
  const t = useScopedTranslator("chat.organize");
  const translate = useTranslator();
  const execution = data.execution !== undefined && data.execution.phase !== "idle" ? data.execution : undefined;
  // What the run did to the disk, by the type of each reviewed operation its steps carried out, and each
  // accepted row it left out or failed on, named with its reason.
  const { applied, outcomes } = useMemo(() => {
    const result = execution?.result;
    // A stored card may carry a result from before steps were kept with it.
    if (result === undefined || !Array.isArray(result.stepResults)) return { applied: undefined, outcomes: [] };
    const proposal = proposalOf(input, data);
    const items = reviewItemsOf(proposal.operations, toolCallId, review);
    const types = new Map(items.map((item) => [item.id, item.operationType]));
    return {
      applied: appliedSummaryText(translate, appliedCounts(result, (id) => types.get(id))),
      outcomes: rowOutcomes(
        items.filter((item) => item.status === "accepted"),
        result.stepResults,
        isInvalidFilename,
        displayRootOf(proposal.operations, proposal.pickedRoot),
      ),
    };
  }, [execution?.result, input, data, toolCallId, translate, review]);
  const leftOut = outcomes.filter((outcome) => outcome.kind !== "failed").length;
  const line = execution !== undefined ? executionStatusLine(execution, leftOut) : undefined;
  const tone = line?.tone ?? reviewTone(review);
  return (
    <section className={`organize-card organize-card-${tone}`} aria-label={t("planReviewedTitle")} data-phase={execution?.phase ?? "reviewed"}>
      <h3>{t("planReviewedTitle")}</h3>
      <p>{t("acceptedDismissed", { accepted: review.acceptedOperations.length, dismissed: review.dismissedOperations.length })}</p>
      {line !== undefined && (
        <p className="organize-card-status" role="status">
          {t(line.key, line.values)}
        </p>
      )}
      {applied !== undefined && <p className="organize-card-applied">{applied}</p>}
      {outcomes.length > 0 && (
        <ul className="organize-card-outcomes" aria-label={translate("app.organizeFiles.execution.outcome.label")}>
          {outcomes.map((outcome, i) => (
            <li key={i} className={`organize-card-outcome organize-card-outcome-${outcome.kind}`}>
              {rowOutcomeText(translate, outcome)}
            </li>
          ))}
        </ul>
      )}
      {line?.detail !== undefined && <p className="organize-card-detail">{line.detail}</p>}
    </section>
  );
}

function InteractiveReview(props: ToolCardProps & { data: OrganizeCardData; editing: boolean; holds?: CardHolds | undefined }) {
  const t = useScopedTranslator("chat.organize");
  const translate = useTranslator();
  const confirm = useDestructiveConfirm();
  const { data, editing, toolCallId } = props;
  const proposal = proposalOf(props.input, data);
  const displayRoot = displayRootOf(proposal.operations, proposal.pickedRoot);
  const stored = data.userReview;
  const baseItems = useMemo(() => reviewItemsOf(proposal.operations, toolCallId, stored), [proposal.operations, toolCallId, stored]);
  // The rows set here start afresh whenever the stored review, the rows or the tool call change.
  const basis = useMemo(() => selectionBasis(toolCallId, stored, baseItems), [toolCallId, stored, baseItems]);
  const selections = useCardSelections();
  const [selection, setSelection] = useState<Pick<PlanSelection, "basis" | "statuses">>(() => {
    const kept = selections?.get(toolCallId);
    return kept?.basis === basis ? kept : { basis, statuses: {} };
  });
  const local = selection.basis === basis ? selection.statuses : NO_STATUSES;
  const items = baseItems.map((item) => ({ ...item, status: local[item.id] ?? item.status }));
  const settings = useCardNamingSettings();
  // Rows Apply would leave out: marked on the row and not counted by Apply.
  const leftOut = useMemo(
    () => new Map(baseItems.map((item, index) => [item.id, leftOutReason(item, proposal.operations[index], settings, proposal.pickedRoot ?? "")])),
    [baseItems, proposal.operations, proposal.pickedRoot, settings],
  );
  const [grouping, setGrouping] = useState<Grouping>("folder");
  const [openFolders, setOpenFolders] = useState<ReadonlySet<string>>(new Set());
  const openPath = useCardPathOpener();

  const setStatuses = (ids: readonly string[], status: ReviewStatus) =>
    setSelection((before) => {
      const next: Record<string, ReviewStatus> = { ...(before.basis === basis ? before.statuses : NO_STATUSES) };
      for (const id of ids) next[id] = status;
      return { basis, statuses: next };
    });

  /** Accepting pending deletions asks first. */
  const accept = async (targets: readonly ReviewItem[]) => {
    const deletions = targets.filter((item) => item.status === "pending" && isDeletion(item));
    if (deletions.length > 0) {
      const ok = await confirm(deletions.length === 1 ? { scope: "acceptOne" } : { scope: "acceptMany", count: deletions.length });
      if (!ok) return;
    }
    setStatuses(
      targets.map((item) => item.id),
      "accepted",
    );
  };

  const report = (review: UserReview) => props.onInteraction(toolCallId, props.name, { review, proposal });

  const acceptedCount = items.filter((item) => item.status === "accepted").length;
  // Accepted rows not yet applied: leaving asks about them. A takeover's rows are the tab's. In a
  // conversation they are kept with it, so a tab switch loses none and they count while its tab is in the
  // back; a card on its own holds them while it is shown.
  const holding = !editing && acceptedCount > 0;
  const holds = props.holds ?? planCardHolds;
  useEffect(() => {
    selections?.keep(toolCallId, Object.keys(local).length === 0 ? undefined : { basis, statuses: local, holding });
  }, [selections, toolCallId, basis, local, holding]);
  useEffect(() => (holding && selections === undefined ? holds.hold(toolCallId) : undefined), [holding, holds, selections, toolCallId]);
  const applyCount = items.filter((item) => item.status === "accepted" && leftOut.get(item.id) === undefined).length;
  // Every accepted row already in place: Apply says it has nothing to do rather than look broken.
  const nothingToDo = acceptedCount > 0 && items.every((item) => item.status !== "accepted" || leftOut.get(item.id) === "inPlace");
  const nothingToDoId = useId();
  // Accept All disables itself: the focus moves on to the next thing to do instead of falling to the page.
  const applyButton = useRef<HTMLButtonElement>(null);
  const dismissAllButton = useRef<HTMLButtonElement>(null);
  const [focusOnward, setFocusOnward] = useState(false);
  useEffect(() => {
    if (!focusOnward) return;
    setFocusOnward(false);
    [applyButton.current, dismissAllButton.current].find((button) => button !== null && !button.disabled)?.focus();
  }, [focusOnward]);
  const counts = (["accepted", "dismissed", "pending"] as const).map((status) => [status, items.filter((i) => i.status === status).length] as const);
  const streamingArgs = props.isStreaming && props.output === undefined && props.inputStreaming;

  const apply = async () => {
    if (items.some((item) => item.status === "accepted" && isDeletion(item))) {
      if (!(await confirm({ scope: "apply" }))) return;
    }
    report(applyReviewOf(items));
  };

  const label = (type: OrganizeOperationType) => t(`operationType.${type}`);
  const rowView = (item: ReviewItem) => <OperationRow key={item.id} item={item} leftOut={leftOut.get(item.id)} displayRoot={displayRoot} label={label} onAccept={() => void accept([item])} onStatus={(s) => setStatuses([item.id], s)} />;

  return (
    <section className="organize-card organize-card-review" aria-label={t("reviewTitle")}>
      <header className="organize-card-header">
        <h3>{t("reviewTitle")}</h3>
        <p>{streamingArgs ? t("filesIdentifiedSoFar", { count: items.length }) : t("operationsProposed", { count: items.length })}</p>
        {displayRoot !== "" && (
          <p className="organize-card-root">
            <FilePathLink path={displayRoot} kind="directory" mode="smart" maxSegments={3} {...(openPath !== undefined ? { onOpen: openPath } : {})} />
          </p>
        )}
        {props.state === "input-complete" && !props.inputStreaming && (
          <p className="organize-card-busy" role="status">
            {t("preparingProposals", { count: items.length })}
          </p>
        )}
      </header>
      {editing && (
        <div className="organize-card-banner" role="note">
          <strong>{t("manualTakeoverTitle")}</strong>
          <p>{t("manualTakeoverDescription")}</p>
          <button type="button" onClick={() => report({ ...applyReviewOf(items), action: "manual_takeover" })}>
            {t("openOrganizeFiles")}
          </button>
        </div>
      )}
      <div className="organize-card-toolbar">
        <p className="organize-card-counts">
          {counts.some(([, n]) => n > 0)
            ? counts
                .filter(([, n]) => n > 0)
                .map(([status, n]) => t(COUNT_KEYS[status], { count: n }))
                .join(" · ")
            : t("noOperations")}
        </p>
        <label className="organize-card-grouping">
          <span className="sr-only">{grouping === "folder" ? t("groupBy.byFolder") : t("groupBy.byType")}</span>
          <select value={grouping} onChange={(e) => setGrouping(e.target.value as Grouping)}>
            <option value="folder">{t("groupBy.groupByFolder")}</option>
            <option value="type">{t("groupBy.groupByType")}</option>
          </select>
        </label>
      </div>
      <div className="organize-card-groups">
        {grouping === "type"
          ? OPERATION_TYPES.map((type) => {
              const members = items.filter((item) => item.operationType === type);
              if (members.length === 0) return null;
              return (
                <Group
                  key={type}
                  title={label(type)}
                  members={members}
                  initiallyOpen
                  acceptLabel={t("review.acceptAllOperationType", { operation: label(type) })}
                  dismissLabel={t("review.dismissAllOperationType", { operation: label(type) })}
                  onAccept={() => void accept(members.filter((m) => m.status !== "accepted"))}
                  onDismiss={() => setStatuses(members.map((m) => m.id), "dismissed")}
                >
                  {members.map(rowView)}
                </Group>
              );
            })
          : (
              <FolderTree
                nodes={buildFolderTree(items, displayRoot)}
                open={openFolders}
                onToggle={(key, open) =>
                  setOpenFolders((before) => {
                    const next = new Set(before);
                    if (open) next.add(key);
                    else next.delete(key);
                    return next;
                  })
                }
                label={label}
                rowView={rowView}
                onAccept={(members) => void accept(members.filter((m) => m.status !== "accepted"))}
                onStatus={setStatuses}
              />
            )}
      </div>
      {nothingToDo && (
        <p id={nothingToDoId} className="organize-card-nothing" role="status">
          {translate("app.organizeFiles.validation.applyNothingToDo")}
        </p>
      )}
      <footer className="organize-card-footer">
        <button
          type="button"
          disabled={items.length === 0 || acceptedCount === items.length}
          onClick={() => {
            setStatuses(items.map((i) => i.id), "accepted");
            setFocusOnward(true);
          }}
        >
          {t("acceptAll")}
        </button>
        <button
          ref={dismissAllButton}
          type="button"
          disabled={items.length === 0 || items.every((i) => i.status === "dismissed")}
          onClick={() => {
            setStatuses(items.map((i) => i.id), "dismissed");
            report({ acceptedOperations: [], dismissedOperations: items.map((i) => i.id), action: "dismiss_all" });
          }}
        >
          {t("dismissAll")}
        </button>
        <button
          type="button"
          onClick={() =>
            report({
              acceptedOperations: items.filter((i) => i.status === "accepted").map((i) => i.id),
              dismissedOperations: items.filter((i) => i.status === "dismissed").map((i) => i.id),
              action: "manual_takeover",
            })
          }
        >
          {t("manualTakeover")}
        </button>
        <button
          ref={applyButton}
          type="button"
          className="primary"
          disabled={applyCount === 0 || editing}
          title={editing ? t("manualTakeoverDescription") : undefined}
          aria-describedby={nothingToDo ? nothingToDoId : undefined}
          onClick={() => void apply()}
        >
          {applyCount > 0 ? t("applyCount", { count: applyCount }) : t("apply")}
        </button>
      </footer>
    </section>
  );
}

interface FolderTreeProps {
  nodes: ReadonlyArray<TreeNode<ReviewItem>>;
  open: ReadonlySet<string>;
  onToggle(key: string, open: boolean): void;
  label(type: OrganizeOperationType): string;
  rowView(item: ReviewItem): React.ReactNode;
  onAccept(members: readonly ReviewItem[]): void;
  onStatus(ids: readonly string[], status: ReviewStatus): void;
}

/**
 * The folders as a tree, collapsed at first. On a folder, → opens it (or, when open, moves to its first
 * entry) and ← closes it (or, when closed, moves to the folder above); ← in a row moves to its folder.
 */
function FolderTree(props: FolderTreeProps) {
  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    if (event.key !== "ArrowLeft" && event.key !== "ArrowRight") return;
    const target = event.target as HTMLElement;
    if (target.closest("input, select, textarea") !== null) return;
    const folder = target.closest<HTMLElement>("[data-folder-key]");
    if (folder === null) return;
    const key = folder.dataset["folderKey"] as string;
    const onToggle = target.classList.contains("organize-card-group-toggle");
    const focusToggle = (element: Element | null | undefined) => element?.querySelector<HTMLElement>(":scope > .organize-card-group-row > .organize-card-group-toggle")?.focus();
    event.preventDefault();
    if (!onToggle) {
      if (event.key === "ArrowLeft") focusToggle(folder);
      return;
    }
    const isOpen = props.open.has(key);
    if (event.key === "ArrowRight") {
      if (!isOpen) props.onToggle(key, true);
      else folder.querySelector<HTMLElement>(":scope > .organize-tree-children > li button")?.focus();
    } else if (isOpen) {
      props.onToggle(key, false);
    } else {
      focusToggle(folder.parentElement?.closest("[data-folder-key]"));
    }
  };
  return (
    <div className="organize-tree" onKeyDown={onKeyDown}>
      <ul className="organize-tree-children organize-card-rows organize-tree-top">{props.nodes.map((node) => <TreeEntry key={node.key} node={node} {...props} />)}</ul>
    </div>
  );
}

function TreeEntry(props: Omit<FolderTreeProps, "nodes"> & { node: TreeNode<ReviewItem> }) {
  const { node } = props;
  if (node.kind === "file") return <>{props.rowView(node.item)}</>;
  return (
    <li className="organize-tree-entry">
      <FolderEntry {...props} folder={node} />
    </li>
  );
}

function FolderEntry(props: Omit<FolderTreeProps, "nodes"> & { folder: FolderNode<ReviewItem> }) {
  const t = useScopedTranslator("chat.organize");
  const { folder } = props;
  const open = props.open.has(folder.key);
  const counter = folderCounter(folder);
  const title = folder.name === "" ? "/" : folder.name;
  return (
    <div className="organize-card-group organize-tree-folder" role="group" aria-label={title} data-folder-key={folder.key}>
      <div className="organize-card-group-row">
        {folder.children.length > 0 ? (
          <button type="button" className="organize-card-group-toggle" aria-expanded={open} onClick={() => props.onToggle(folder.key, !open)}>
            <span aria-hidden="true">{open ? "▾" : "▸"}</span> {title}
          </button>
        ) : (
          // Nothing below it to open: the folder's own operations are on this row.
          <span className="organize-card-group-toggle organize-tree-leaf">
            <span aria-hidden="true">▪</span> {title}
          </span>
        )}
        {folder.ownOperations.map((item) => (
          <span key={item.id} className={`organize-tree-own organize-card-row-${item.status}`} data-operation-id={item.id}>
            <span className={`organize-card-badge organize-card-badge-${item.operationType}`}>{props.label(item.operationType)}</span>
            {item.status === "pending" ? (
              <>
                <button type="button" className="small" onClick={() => props.onAccept([item])}>
                  {t("review.accept")}
                </button>
                <button type="button" className="small" onClick={() => props.onStatus([item.id], "dismissed")}>
                  {t("review.dismiss")}
                </button>
              </>
            ) : (
              <button type="button" className="small" onClick={() => props.onStatus([item.id], "pending")}>
                {t("review.undo")}
              </button>
            )}
          </span>
        ))}
        {holdsMoreThanOwnOperations(folder) && (
          <>
            <button type="button" className="small" onClick={() => props.onAccept(folder.items)}>
              {t("review.acceptAllInFolder")}
            </button>
            <button type="button" className="small" onClick={() => props.onStatus(folder.items.map((m) => m.id), "dismissed")}>
              {t("review.dismissAllInFolder")}
            </button>
          </>
        )}
        <span className={`organize-card-counter${counter.allAccepted ? " all" : ""}${counter.settled ? " muted" : ""}`}>
          {counter.accepted}/{counter.total}
        </span>
      </div>
      {open && folder.children.length > 0 && (
        <ul className="organize-tree-children organize-card-rows">
          {folder.children.map((node) => (
            <TreeEntry key={node.key} {...props} node={node} />
          ))}
        </ul>
      )}
    </div>
  );
}

interface GroupProps {
  title: string;
  members: readonly ReviewItem[];
  initiallyOpen: boolean;
  acceptLabel: string;
  dismissLabel: string;
  onAccept(): void;
  onDismiss(): void;
  children: React.ReactNode;
}

function Group({ title, members, initiallyOpen, acceptLabel, dismissLabel, onAccept, onDismiss, children }: GroupProps) {
  const [open, setOpen] = useState(initiallyOpen);
  const accepted = members.filter((m) => m.status === "accepted").length;
  const pending = members.some((m) => m.status === "pending");
  return (
    <div className="organize-card-group" role="group" aria-label={title}>
      <div className="organize-card-group-row">
        <button type="button" className="organize-card-group-toggle" aria-expanded={open} onClick={() => setOpen(!open)}>
          <span aria-hidden="true">{open ? "▾" : "▸"}</span> {title}
        </button>
        <button type="button" className="small" onClick={onAccept}>
          {acceptLabel}
        </button>
        <button type="button" className="small" onClick={onDismiss}>
          {dismissLabel}
        </button>
        <span className={`organize-card-counter${accepted === members.length ? " all" : ""}${pending ? "" : " muted"}`}>
          {accepted}/{members.length}
        </span>
      </div>
      {open && <ul className="organize-card-rows">{children}</ul>}
    </div>
  );
}

/** A short file-kind label by extension (the window's fonts hold no emoji). */
const KIND_LABELS: Record<string, string> = { pdf: "PDF", jpg: "IMG", jpeg: "IMG", png: "IMG", gif: "IMG", xlsx: "XLS", csv: "CSV", tsv: "TSV", docx: "DOC", txt: "TXT", md: "MD" };

function kindLabelFor(item: ReviewItem): string {
  if (item.operationType === "createDirectory" || item.operationType === "deleteDirectory") return "DIR";
  const name = baseName(shownPath(item));
  const dot = name.lastIndexOf(".");
  return (dot > 0 && KIND_LABELS[name.slice(dot + 1).toLowerCase()]) || "FILE";
}

/** The review's own warning for a row Apply leaves out for its name. */
function leftOutKey(item: ReviewItem, reason: Exclude<LeftOutReason, "inPlace">): TextKey {
  if (reason === "incompleteName") return "app.organizeFiles.validation.applyBlocked";
  return item.operationType === "move" ? "app.organizeFiles.validation.applyBlockedMoveInvalidFilename" : "app.organizeFiles.validation.applyBlockedRenameInvalidFilename";
}

function OperationRow({
  item,
  leftOut,
  displayRoot,
  label,
  onAccept,
  onStatus,
}: {
  item: ReviewItem;
  leftOut: LeftOutReason | undefined;
  displayRoot: string;
  label(type: OrganizeOperationType): string;
  onAccept(): void;
  onStatus(status: ReviewStatus): void;
}) {
  const t = useScopedTranslator("chat.organize");
  const translate = useTranslator();
  const shown = shownPath(item);
  const relative = (path: string | undefined) => (path === undefined || displayRoot === "" ? path ?? "" : relativePath(path, displayRoot));
  const tooltip = `${t("destination")}: ${relative(shown)}${item.sourcePath !== undefined ? `\n${t("source")}: ${relative(item.sourcePath)}` : ""}`;
  const name = baseName(shown);
  const mark = item.status === "accepted" ? "✓" : item.status === "dismissed" ? "✕" : "•";
  return (
    <li className={`organize-card-row organize-card-row-${item.status}`} title={tooltip} data-operation-id={item.id} aria-label={`${label(item.operationType)} ${name}`}>
      <span className="organize-card-mark" aria-hidden="true">
        {mark}
      </span>
      <span className="organize-card-kind" aria-hidden="true">{kindLabelFor(item)}</span>
      <span className="organize-card-name">{name}</span>
      <span className={`organize-card-badge organize-card-badge-${item.operationType}`}>{label(item.operationType)}</span>
      {item.sourcePath !== undefined && !isDeletion(item) && <span className="organize-card-source">{baseName(item.sourcePath)}</span>}
      {/* Apply leaves the row out (a name files cannot use, an incomplete composed name): said before it is accepted. */}
      {leftOut === "inPlace" && <span className="organize-card-badge organize-card-badge-in-place">{translate("app.organizeFiles.row.alreadyInPlace")}</span>}
      {leftOut !== undefined && leftOut !== "inPlace" && (
        <span className="organize-card-row-warning" role="note">
          <span aria-hidden="true">⚠ </span>
          {translate(leftOutKey(item, leftOut))}
        </span>
      )}
      <span className="organize-card-row-actions">
        {item.status === "pending" ? (
          <>
            <button type="button" className="small" onClick={onAccept}>
              {t("review.accept")}
            </button>
            <button type="button" className="small" onClick={() => onStatus("dismissed")}>
              {t("review.dismiss")}
            </button>
          </>
        ) : (
          <button type="button" className="small" onClick={() => onStatus("pending")}>
            {t("review.undo")}
          </button>
        )}
      </span>
    </li>
  );
}
