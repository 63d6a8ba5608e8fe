// Editing a rename as metadata segments: which fields make the name, their order (dragged), their values,
// the computed prefix and a live preview. Saving hands back the new path and the edited breakdown.

import { DndContext, KeyboardSensor, PointerSensor, closestCenter, useSensor, useSensors, type DragEndEvent } from "@dnd-kit/core";
import { SortableContext, sortableKeyboardCoordinates, useSortable, verticalListSortingStrategy } from "@dnd-kit/sortable";
import { useEffect, useMemo, useRef, useState, type KeyboardEvent } from "react";

import { useScopedTranslator } from "../../core/languages";
import { taxFormNames } from "../../domain/kinds/document_kinds";
import { humanizeEnumValue, isTaxFormKind, type NameBreakdown, type NameSegment, type NamingSettings, type RenameCompletenessSnapshot } from "../../domain/naming";
import { trimmedText } from "../../domain/naming/metadata_values";
import {
  UNRESOLVED_SCHEDULE_PREFIX,
  autoSaveAfterInput,
  availableFieldList,
  changeComputedInput,
  changeValue,
  editorIssues,
  enumChoices,
  fieldLabel,
  initialEditorState,
  isIndicatorField,
  moveField,
  previewFilename,
  renameRequiredMissing,
  saveEditor,
  segmentNeedsValue,
  serialiseEditor,
  setCustomValue,
  toggleField,
  toggleIndicator,
  typeCustomValue,
  type EditorContext,
  type EditorState,
  type SaveResult,
} from "./editor_state";
import { formNameMatches, resolveFormName } from "./form_name_match";
import "./rename_editor.css";

export interface EditorControls {
  save(): void;
  cancel(): void;
  canSave: boolean;
}

export interface RenameMetadataEditorProps {
  breakdown: NameBreakdown;
  settings: NamingSettings;
  destinationPath: string;
  sourceName: string;
  kind: string | undefined;
  snapshot: RenameCompletenessSnapshot | undefined;
  onSave(result: SaveResult): void;
  onCancel(): void;
  onDirtyChange(dirty: boolean): void;
  /** The panel footer's Save and Cancel act through these. */
  onControls(controls: EditorControls): void;
}

export function RenameMetadataEditor(props: RenameMetadataEditorProps) {
  const { breakdown, settings, kind, snapshot } = props;
  const t = useScopedTranslator("app.organizeFiles.metadata");
  const tLabel = useScopedTranslator("app.organizeFiles.metadataFieldLabels");
  const context: EditorContext = useMemo(() => ({ kind, settings }), [kind, settings]);
  const [state, setState] = useState<EditorState>(() => initialEditorState(breakdown, kind));
  const baseline = useRef(serialiseEditor(state));
  const dirty = serialiseEditor(state) !== baseline.current;
  const issues = useMemo(() => editorIssues(state, breakdown, context, snapshot), [state, breakdown, context, snapshot]);
  const fieldList = availableFieldList(state, breakdown, kind);
  const label = (field: string) => fieldLabel(field, kind, (f) => tLabel(f as never));
  const root = useRef<HTMLDivElement>(null);

  const latest = useRef(props);
  latest.current = props;
  useEffect(() => latest.current.onDirtyChange(dirty), [dirty]);

  const save = (from: EditorState = state) => {
    const result = saveEditor(from, breakdown, context, snapshot, props.destinationPath);
    if (result) latest.current.onSave(result);
  };
  const canSave = issues.length === 0;
  useEffect(() => {
    latest.current.onControls({ save: () => save(), cancel: () => latest.current.onCancel(), canSave });
  });

  useEffect(() => {
    const first = root.current?.querySelector<HTMLInputElement>(".rename-segment-list input[type=text], .rename-segment-list input[role=combobox]");
    first?.focus();
    first?.select();
  }, []);

  const onKeyDown = (event: KeyboardEvent<HTMLDivElement>) => {
    const target = event.target as HTMLElement;
    if (event.key === "Escape") {
      if (target.closest("[data-open-list=true]")) return;
      event.preventDefault();
      event.stopPropagation();
      latest.current.onCancel();
      return;
    }
    if (event.key === "Enter" && !event.ctrlKey && !event.metaKey) {
      const skip = target.tagName === "BUTTON" || (target as HTMLInputElement).type === "checkbox" || target.getAttribute("role") === "combobox" || target.tagName === "SELECT";
      if (skip) return;
      event.preventDefault();
      event.stopPropagation();
      save();
    }
  };

  const sensors = useSensors(useSensor(PointerSensor), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (!over) return;
    setState((s) => moveField(s, s.enabled.indexOf(String(active.id)), s.enabled.indexOf(String(over.id))));
  };
  const fieldOf = (id: string | number) => label(String(id));
  const position = (id: string | number | undefined) => (id === undefined ? 0 : state.enabled.indexOf(String(id)) + 1);

  const preview = previewFilename(state, breakdown, context);

  return (
    <div className="rename-editor" ref={root} onKeyDown={onKeyDown} aria-label={t("panelLabel")} role="group">
      <div className="rename-editor-columns">
        <section className="rename-field-list">
          <h4>{t("availableFields")}</h4>
          <p className="muted">{isTaxFormKind(kind) ? t("selectFieldsInstructionTaxForm") : t("selectFieldsInstruction")}</p>
          <ul>
            {fieldList.fields.map((field) => (
              <li key={field}>
                <label>
                  <input type="checkbox" checked={state.enabled.includes(field)} onChange={(e) => setState((s) => toggleField(s, field, e.target.checked))} />
                  {label(field)}
                  {fieldList.requiredIdentity.includes(field) && <span className="required-mark" aria-hidden="true"> *</span>}
                </label>
              </li>
            ))}
          </ul>
          {isTaxFormKind(kind) && (fieldList.someHidden || state.showAll) && (
            <button type="button" className="link-button" onClick={() => setState((s) => ({ ...s, showAll: !s.showAll }))}>
              {state.showAll ? t("showFewerFields") : t("showAllFields", { count: fieldList.totalCount })}
            </button>
          )}
        </section>
        <section className="rename-segment-list">
          <h4>{t("fieldsTitle")}</h4>
          {state.enabled.length === 0 ? (
            <p className="muted">{t("noFieldsEnabled")}</p>
          ) : (
            <DndContext
              sensors={sensors}
              collisionDetection={closestCenter}
              onDragEnd={onDragEnd}
              accessibility={{
                screenReaderInstructions: { draggable: t("reorder.screenReaderInstructions") },
                announcements: {
                  onDragStart: ({ active }) => t("reorder.announcements.dragStart", { field: fieldOf(active.id) }),
                  onDragOver: ({ active, over }) => t("reorder.announcements.dragOver", { field: fieldOf(active.id), position: position(over?.id) }),
                  onDragEnd: ({ active, over }) => t("reorder.announcements.dragEnd", { field: fieldOf(active.id), position: position(over?.id) }),
                  onDragCancel: ({ active }) => t("reorder.announcements.dragCancel", { field: fieldOf(active.id) }),
                },
              }}
            >
              <SortableContext items={[...state.enabled]} strategy={verticalListSortingStrategy}>
                <ol>
                  {state.enabled.map((field) => {
                    const segment = state.segments.get(field);
                    if (segment === undefined) return null;
                    return (
                      <SegmentRow
                        key={field}
                        segment={segment}
                        label={label(field)}
                        kind={kind}
                        required={segmentNeedsValue(issues, field)}
                        renameRequired={isTaxFormKind(kind) && renameRequiredMissing(issues, field, segment)}
                        onValue={(value) => setState((s) => changeValue(s, field, value, context))}
                        onIndicator={(ticked) => setState((s) => toggleIndicator(s, field, ticked, context))}
                        onInput={(input, value) => {
                          const next = changeComputedInput(state, field, input, value, context);
                          setState(next);
                          if (autoSaveAfterInput(next, field, input, value) && editorIssues(next, breakdown, context, snapshot).length === 0) save(next);
                        }}
                        onCustom={(on) => setState((s) => setCustomValue(s, field, on, context))}
                        onCustomText={(text) => setState((s) => typeCustomValue(s, field, text))}
                      />
                    );
                  })}
                </ol>
              </SortableContext>
            </DndContext>
          )}
        </section>
      </div>
      <section className="rename-preview" aria-live="polite">
        <h4>{t("preview")}</h4>
        <p className="rename-preview-old">
          <s>{props.sourceName}</s>
        </p>
        <p className="rename-preview-new" data-testid="rename-preview">
          {preview}
        </p>
        {issues.length > 0 && <p className="rename-preview-warning">{t("previewIncompleteWarning")}</p>}
      </section>
    </div>
  );
}

interface SegmentRowProps {
  segment: NameSegment;
  label: string;
  kind: string | undefined;
  required: boolean;
  renameRequired: boolean;
  onValue(value: unknown): void;
  onIndicator(ticked: boolean): void;
  onInput(input: string, value: unknown): void;
  onCustom(on: boolean): void;
  onCustomText(text: string): void;
}

function SegmentRow(props: SegmentRowProps) {
  const { segment, label } = props;
  const t = useScopedTranslator("app.organizeFiles.metadata");
  const sortable = useSortable({ id: segment.field });
  const style = { transform: sortable.transform ? `translate3d(0, ${sortable.transform.y}px, 0)` : undefined, transition: sortable.transition };
  return (
    <li
      ref={sortable.setNodeRef}
      style={style}
      className={`rename-segment${props.renameRequired ? " rename-segment-amber" : ""}`}
      data-field={segment.field}
    >
      <button
        type="button"
        className="drag-handle"
        {...sortable.attributes}
        {...sortable.listeners}
        aria-label={t("reorder.dragHandleAriaLabel", { field: label })}
        aria-roledescription={t("reorder.ariaRoleDescription")}
      >
        ⋮⋮
      </button>
      <span className="segment-label">{label}</span>
      <span className="badge">{t(`fieldType.${segment.fieldType}` as never)}</span>
      {props.renameRequired && <span className="badge badge-amber">{t("renameRequiredBadge")}</span>}
      <div className="segment-editor">
        <ValueEditor {...props} />
      </div>
      {props.required && (
        <p className="segment-alert" role="alert">
          {t("fieldValueRequired")}
        </p>
      )}
    </li>
  );
}

function ValueEditor(props: SegmentRowProps) {
  const { segment, kind } = props;
  const t = useScopedTranslator("app.organizeFiles.metadata");
  if (segment.fieldType === "computed" && (segment.computedInputs ?? []).length > 0) return <ComputedEditor {...props} />;
  if (isIndicatorField(segment.field)) {
    const ticked = segment.rawValue === true || segment.rawValue === "true";
    return (
      <label>
        <input type="checkbox" checked={ticked} onChange={(e) => props.onIndicator(e.target.checked)} /> {ticked ? segment.formattedValue : ""}
      </label>
    );
  }
  if (segment.field === "form_name" && isTaxFormKind(kind)) return <FormNameBox value={trimmedText(segment.rawValue)} onCommit={props.onValue} />;
  const choices = enumChoices(kind, segment.field, segment.rawValue);
  if (choices !== undefined) {
    return (
      <select value={trimmedText(segment.rawValue)} onChange={(e) => props.onValue(e.target.value)} aria-label={props.label}>
        <option value="">{t("selectOptionPlaceholder")}</option>
        {choices.map((choice) => (
          <option key={choice} value={choice}>
            {humanizeEnumValue(segment.field, choice)}
          </option>
        ))}
      </select>
    );
  }
  const numeric = segment.fieldType === "number" || segment.fieldType === "currency";
  return (
    <input
      type={numeric ? "number" : "text"}
      step={segment.fieldType === "currency" ? 0.01 : undefined}
      aria-label={props.label}
      value={segment.rawValue === null || segment.rawValue === undefined ? "" : String(segment.rawValue)}
      onChange={(e) => props.onValue(numeric ? (e.target.value === "" ? null : Number(e.target.value)) : e.target.value)}
    />
  );
}

function ComputedEditor(props: SegmentRowProps) {
  const { segment } = props;
  const t = useScopedTranslator("app.organizeFiles.metadata");
  const prefix = segment.field === "schedule_prefix";
  const inputs = (segment.computedInputs ?? []).filter((input) => input.field !== "form_name" && input.field !== "classification");
  const value = segment.formattedValue;
  return (
    <div className="computed-editor">
      {inputs.map((input) =>
        input.options ? (
          <label key={input.field}>
            {input.label ?? input.field}
            <select value={trimmedText(input.value)} onChange={(e) => props.onInput(input.field, e.target.value)} aria-label={input.label ?? input.field}>
              <option value="">{t("selectOptionPlaceholder")}</option>
              {input.options.map((option) => (
                <option key={option} value={option}>
                  {humanizeEnumValue(input.field, option)}
                </option>
              ))}
            </select>
          </label>
        ) : isIndicatorField(input.field) ? (
          <label key={input.field}>
            <input type="checkbox" checked={input.value === true || input.value === "true"} onChange={(e) => props.onInput(input.field, e.target.checked)} />
            {input.label ?? input.field}
          </label>
        ) : (
          <label key={input.field}>
            {input.label ?? input.field}
            <input type="text" value={input.value === null || input.value === undefined ? "" : String(input.value)} onChange={(e) => props.onInput(input.field, e.target.value)} />
          </label>
        ),
      )}
      <div className="computed-output">
        <span>{prefix ? t("schedulePrefixResult") : t("computedOutput")}</span>
        {segment.manualOverride ? (
          <input type="text" aria-label={t("customPrefix")} value={value} onChange={(e) => props.onCustomText(e.target.value)} />
        ) : (
          <strong className={value === UNRESOLVED_SCHEDULE_PREFIX ? "computed-error" : undefined}>{value === "" ? t("computedOutputEmpty") : value}</strong>
        )}
      </div>
      {prefix && value === UNRESOLVED_SCHEDULE_PREFIX && !segment.manualOverride && <p className="muted">{t("schedulePrefixUnresolvedStatus")}</p>}
      {segment.manualOverride && <p className="muted">{t("overridePrefixActiveHint")}</p>}
      <button type="button" className="link-button" onClick={() => props.onCustom(!segment.manualOverride)}>
        {segment.manualOverride ? t("disableOverride") : t("customPrefix")}
      </button>
      <span className="help" title={t("overridePrefixHelpDetail")} aria-label={t("overridePrefixHelpAriaLabel")} role="img">
        ?
      </span>
    </div>
  );
}

function FormNameBox({ value, onCommit }: { value: string; onCommit(value: string): void }) {
  const t = useScopedTranslator("app.organizeFiles.metadata");
  const [text, setText] = useState(value);
  const [open, setOpen] = useState(false);
  const [highlight, setHighlight] = useState(0);
  useEffect(() => setText(value), [value]);
  const matches = useMemo(() => formNameMatches(text, taxFormNames()), [text]);
  const commit = (next: string | undefined) => {
    setOpen(false);
    if (next !== undefined && next !== value) onCommit(next);
    else setText(value);
  };
  return (
    <div className="form-name-box" data-open-list={open && text.trim() !== ""}>
      <input
        type="text"
        role="combobox"
        aria-expanded={open}
        aria-label={t("formNameLabel")}
        value={open ? text : humanizeEnumValue("form_name", text)}
        onFocus={() => setOpen(true)}
        onChange={(e) => {
          setText(e.target.value);
          setOpen(true);
          setHighlight(0);
        }}
        onBlur={() => commit(resolveFormName(text))}
        onKeyDown={(e) => {
          if (e.key === "ArrowDown") setHighlight((h) => Math.min(h + 1, matches.length - 1));
          else if (e.key === "ArrowUp") setHighlight((h) => Math.max(h - 1, 0));
          else if (e.key === "Enter") {
            e.preventDefault();
            e.stopPropagation();
            commit(matches.length > 0 ? matches[highlight] : resolveFormName(text));
          } else if (e.key === "Escape") {
            if (open && text.trim() !== "") e.stopPropagation();
            setText(value);
            setOpen(false);
          }
        }}
      />
      {open && text.trim() !== "" && (
        <ul role="listbox" className="form-name-list">
          {matches.length === 0 ? (
            <li className="muted">{t("formNameNoMatches")}</li>
          ) : (
            matches.map((name, index) => (
              <li
                key={name}
                role="option"
                aria-selected={index === highlight}
                onMouseDown={(e) => {
                  e.preventDefault();
                  commit(name);
                }}
              >
                {humanizeEnumValue("form_name", name)}
              </li>
            ))
          )}
        </ul>
      )}
    </div>
  );
}
