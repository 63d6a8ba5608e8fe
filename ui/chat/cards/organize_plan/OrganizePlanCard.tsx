// The plan card of an `organize_files` call: the proposal's operations to accept or dismiss, deletions
// guarded by the typed confirmation, "Apply" and "Manual takeover", then the run's live status.

import { useEffect, useMemo, useState } from "react";

import { useScopedTranslator } from "../../../app/languages";
import { relativePath } from "../../../app/paths";
import { useDestructiveConfirm } from "../../../organize/confirm/DestructiveConfirmDialog";
import {
  applyReviewOf,
  deletionTargetOf,
  reviewItemsOf,
  type ReviewItem,
  type ReviewStatus,
  type UserReview,
} from "../../../organize/execution";
import { OPERATION_TYPES, lastComponent, slashPath, type OrganizeOperationType } from "../../../organize/plan";
import type { ToolCardProps } from "../registry";
import {
  displayRootOf,
  executionStatusLine,
  inManualTakeover,
  proposalOf,
  readCardOutput,
  reviewTone,
  type OrganizeCardData,
} from "./card_model";

import "./organize_plan_card.css";

type Grouping = "folder" | "type";

const COUNT_KEYS = { accepted: "countAccepted", dismissed: "countDismissed", pending: "countPending" } as const;

const isDeletion = (item: Pick<ReviewItem, "operationType">) => item.operationType === "deleteFile" || item.operationType === "deleteDirectory";

/** The path a row stands for: what a deletion trashes, else the destination (or the source). */
const shownPath = (item: ReviewItem) => (isDeletion(item) ? deletionTargetOf(item) : item.destinationPath ?? item.sourcePath) ?? "";

export function OrganizePlanCard(props: ToolCardProps) {
  const t = useScopedTranslator("chatOrganize");
  const data = useMemo(() => readCardOutput(props.output), [props.output]);
  const editing = inManualTakeover(data);

  if (data.userReview !== undefined && !editing) {
    return <ReviewSummary data={data} review={data.userReview} />;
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

function ReviewSummary({ data, review }: { data: OrganizeCardData; review: UserReview }) {
  const t = useScopedTranslator("chatOrganize");
  const execution = data.execution !== undefined && data.execution.phase !== "idle" ? data.execution : undefined;
  const line = execution !== undefined ? executionStatusLine(execution) : undefined;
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
      {line?.detail !== undefined && <p className="organize-card-detail">{line.detail}</p>}
    </section>
  );
}

function InteractiveReview(props: ToolCardProps & { data: OrganizeCardData; editing: boolean }) {
  const t = useScopedTranslator("chatOrganize");
  const confirm = useDestructiveConfirm();
  const { data, editing, toolCallId } = props;
  const proposal = proposalOf(props.input, data);
  const displayRoot = displayRootOf(proposal.operations, proposal.pickedRoot);
  const stored = data.userReview;
  const baseItems = useMemo(() => reviewItemsOf(proposal.operations, toolCallId, stored), [proposal.operations, toolCallId, stored]);
  const idKey = baseItems.map((item) => item.id).join("\n");
  const [local, setLocal] = useState<ReadonlyMap<string, ReviewStatus>>(new Map());
  useEffect(() => setLocal(new Map()), [stored, idKey, toolCallId]);
  const items = baseItems.map((item) => ({ ...item, status: local.get(item.id) ?? item.status }));
  const [grouping, setGrouping] = useState<Grouping>("folder");

  const setStatuses = (ids: readonly string[], status: ReviewStatus) =>
    setLocal((before) => {
      const next = new Map(before);
      for (const id of ids) next.set(id, status);
      return next;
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
  const counts = (["accepted", "dismissed", "pending"] as const).map((status) => [status, items.filter((i) => i.status === status).length] as const);
  const streamingArgs = props.isStreaming && props.output === undefined && props.inputStreaming;

  const apply = async () => {
    if (items.some((item) => item.status === "accepted" && isDeletion(item))) {
      if (!(await confirm({ scope: "apply" }))) return;
    }
    report(applyReviewOf(items));
  };

  const label = (type: OrganizeOperationType) => t(`operationType.${type}`);
  const rowView = (item: ReviewItem) => <OperationRow key={item.id} item={item} displayRoot={displayRoot} label={label} onAccept={() => void accept([item])} onStatus={(s) => setStatuses([item.id], s)} />;

  return (
    <section className="organize-card organize-card-review" aria-label={t("reviewTitle")}>
      <header className="organize-card-header">
        <h3>{t("reviewTitle")}</h3>
        <p>{streamingArgs ? t("filesIdentifiedSoFar", { count: items.length }) : t("operationsProposed", { count: items.length })}</p>
        {displayRoot !== "" && (
          <p className="organize-card-root" title={displayRoot}>
            {displayRoot}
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
          : foldersOf(items, displayRoot).map(([folder, members]) => (
              <Group
                key={folder}
                title={folder === "" ? "/" : folder}
                members={members}
                initiallyOpen={false}
                acceptLabel={t("review.acceptAllInFolder")}
                dismissLabel={t("review.dismissAllInFolder")}
                onAccept={() => void accept(members.filter((m) => m.status !== "accepted"))}
                onDismiss={() => setStatuses(members.map((m) => m.id), "dismissed")}
              >
                {members.map(rowView)}
              </Group>
            ))}
      </div>
      <footer className="organize-card-footer">
        <button type="button" disabled={items.length === 0 || acceptedCount === items.length} onClick={() => setStatuses(items.map((i) => i.id), "accepted")}>
          {t("acceptAll")}
        </button>
        <button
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
          type="button"
          className="primary"
          disabled={acceptedCount === 0 || editing}
          title={editing ? t("manualTakeoverDescription") : undefined}
          onClick={() => void apply()}
        >
          {acceptedCount > 0 ? t("applyCount", { count: acceptedCount }) : t("apply")}
        </button>
      </footer>
    </section>
  );
}

/** Rows grouped by the folder (relative to the display root) of their source, else their destination. */
function foldersOf(items: readonly ReviewItem[], displayRoot: string): Array<[string, ReviewItem[]]> {
  const groups = new Map<string, ReviewItem[]>();
  for (const item of items) {
    const path = slashPath(item.sourcePath ?? item.destinationPath ?? "");
    const relative = displayRoot === "" ? path : relativePath(path, displayRoot);
    const folderOwn = item.operationType === "createDirectory" || item.operationType === "deleteDirectory";
    const cut = relative.lastIndexOf("/");
    const folder = folderOwn || cut < 0 ? (folderOwn ? parentFolder(relative) : "") : relative.slice(0, cut);
    const list = groups.get(folder) ?? [];
    list.push(item);
    groups.set(folder, list);
  }
  return [...groups.entries()].sort(([a], [b]) => a.localeCompare(b));
}

function parentFolder(relative: string): string {
  const cut = relative.lastIndexOf("/");
  return cut < 0 || relative === "." ? "" : relative.slice(0, cut);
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
  const name = lastComponent(shownPath(item));
  const dot = name.lastIndexOf(".");
  return (dot > 0 && KIND_LABELS[name.slice(dot + 1).toLowerCase()]) || "FILE";
}

function OperationRow({
  item,
  displayRoot,
  label,
  onAccept,
  onStatus,
}: {
  item: ReviewItem;
  displayRoot: string;
  label(type: OrganizeOperationType): string;
  onAccept(): void;
  onStatus(status: ReviewStatus): void;
}) {
  const t = useScopedTranslator("chatOrganize");
  const shown = shownPath(item);
  const relative = (path: string | undefined) => (path === undefined || displayRoot === "" ? path ?? "" : relativePath(path, displayRoot));
  const tooltip = `${t("destination")}: ${relative(shown)}${item.sourcePath !== undefined ? `\n${t("source")}: ${relative(item.sourcePath)}` : ""}`;
  const name = lastComponent(shown);
  const mark = item.status === "accepted" ? "✓" : item.status === "dismissed" ? "✕" : "•";
  return (
    <li className={`organize-card-row organize-card-row-${item.status}`} title={tooltip} data-operation-id={item.id} aria-label={`${label(item.operationType)} ${name}`}>
      <span className="organize-card-mark" aria-hidden="true">
        {mark}
      </span>
      <span className="organize-card-kind" aria-hidden="true">{kindLabelFor(item)}</span>
      <span className="organize-card-name">{name}</span>
      <span className={`organize-card-badge organize-card-badge-${item.operationType}`}>{label(item.operationType)}</span>
      {item.sourcePath !== undefined && !isDeletion(item) && <span className="organize-card-source">{lastComponent(item.sourcePath)}</span>}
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
