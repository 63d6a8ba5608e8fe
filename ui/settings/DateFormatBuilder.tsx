// The date format as three parts that can be dragged into another order, each with its own format.

import {
  DndContext,
  KeyboardSensor,
  PointerSensor,
  closestCenter,
  useSensor,
  useSensors,
  type Announcements,
  type DragEndEvent,
  type UniqueIdentifier,
} from "@dnd-kit/core";
import { SortableContext, horizontalListSortingStrategy, sortableKeyboardCoordinates, useSortable } from "@dnd-kit/sortable";
import * as Popover from "@radix-ui/react-popover";
import { useId, useState, type ReactNode } from "react";

import type { DatePart, DatePartType } from "../domain/naming";
import { useScopedTranslator } from "../core/languages";
import { PART_FORMATS, moveBuilderPart, previewDate, setPartFormat, type BuilderParts } from "./date_format_builder";
import { delimiterBadge } from "./naming_form";

// How each format writes 15 January 2025.
const FORMAT_EXAMPLES = { YYYY: "2025", YY: "25", MM: "01", MMM: "Jan", DD: "15" } as const;

function PartBadge({
  part,
  index,
  readOnly,
  onFormat,
}: {
  part: DatePart;
  index: number;
  readOnly: boolean;
  onFormat(index: number, format: string): void;
}) {
  const t = useScopedTranslator("app.settings.dateFormat");
  const [open, setOpen] = useState(false);
  const { attributes, listeners, setNodeRef, transform, transition, isDragging } = useSortable({ id: part.type, disabled: readOnly });
  const chunk = t(`chunkLabels.${part.type}`);
  const style = {
    transform: transform ? `translate3d(${Math.round(transform.x)}px, ${Math.round(transform.y)}px, 0)` : undefined,
    transition,
  };
  const formats = PART_FORMATS[part.type] as readonly string[];
  return (
    <li ref={setNodeRef} style={style} className={isDragging ? "date-part dragging" : "date-part"} data-part={part.type}>
      {!readOnly && (
        <button type="button" className="date-part-handle" aria-label={t("dragHandle", { chunk })} {...attributes} {...listeners}>
          <svg viewBox="0 0 10 16" width="10" height="16" aria-hidden="true">
            {[3, 8, 13].flatMap((y) => [<circle key={`a${y}`} cx="3" cy={y} r="1.3" />, <circle key={`b${y}`} cx="7" cy={y} r="1.3" />])}
          </svg>
        </button>
      )}
      {readOnly ? (
        <span className="date-part-label">
          {chunk} <code>{part.format}</code>
        </span>
      ) : (
        <Popover.Root open={open} onOpenChange={setOpen}>
          <Popover.Trigger className="date-part-label">
            {chunk} <code>{part.format}</code>
          </Popover.Trigger>
          <Popover.Portal>
            <Popover.Content className="menu-content settings-popover" sideOffset={4} align="start" aria-label={t("chunkFormatTitle", { chunk })}>
              <p className="menu-label">{t("chunkFormatTitle", { chunk })}</p>
              <div className="settings-choice-list">
                {formats.map((format) => {
                  const example = FORMAT_EXAMPLES[format as keyof typeof FORMAT_EXAMPLES];
                  return (
                    <button
                      key={format}
                      type="button"
                      className={format === part.format ? "settings-choice current" : "settings-choice"}
                      aria-pressed={format === part.format}
                      onClick={() => {
                        onFormat(index, format);
                        setOpen(false);
                      }}
                    >
                      <span>{t(`formats.${format as keyof typeof FORMAT_EXAMPLES}`)}</span>
                      <span className="settings-choice-example">{example}</span>
                    </button>
                  );
                })}
              </div>
            </Popover.Content>
          </Popover.Portal>
        </Popover.Root>
      )}
    </li>
  );
}

export function DateFormatBuilder({
  parts,
  subdelimiter,
  readOnly,
  labelledBy,
  today = new Date(),
  onChange,
}: {
  parts: BuilderParts;
  subdelimiter: string;
  readOnly: boolean;
  labelledBy: string;
  today?: Date;
  onChange(parts: BuilderParts): void;
}) {
  const t = useScopedTranslator("app.settings.dateFormat");
  const instructionsId = useId();
  const sensors = useSensors(useSensor(PointerSensor), useSensor(KeyboardSensor, { coordinateGetter: sortableKeyboardCoordinates }));
  const chunkOf = (id: UniqueIdentifier | undefined) =>
    id === undefined ? "" : t(`chunkLabels.${String(id) as DatePartType}`);
  const announcements: Announcements = {
    onDragStart: ({ active }) => t("announcements.dragStart", { chunk: chunkOf(active.id) }),
    onDragOver: ({ active, over }) => t("announcements.dragOver", { chunk: chunkOf(active.id), over: chunkOf(over?.id) }),
    onDragEnd: ({ active, over }) => t("announcements.dragEnd", { chunk: chunkOf(active.id), over: chunkOf(over?.id) }),
    onDragCancel: ({ active }) => t("announcements.dragCancel", { chunk: chunkOf(active.id) }),
  };
  const onDragEnd = ({ active, over }: DragEndEvent) => {
    if (over === null || active.id === over.id) return;
    const from = parts.findIndex((p) => p.type === active.id);
    const to = parts.findIndex((p) => p.type === over.id);
    if (from >= 0 && to >= 0) onChange(moveBuilderPart(parts, from, to));
  };
  const onFormat = (index: number, format: string) => onChange(setPartFormat(parts, index, format));
  return (
    <div className="date-format-builder">
      {!readOnly && (
        <p className="settings-help" id={instructionsId}>
          {t("instructions")}
        </p>
      )}
      <DndContext
        sensors={sensors}
        collisionDetection={closestCenter}
        onDragEnd={onDragEnd}
        accessibility={{ announcements, screenReaderInstructions: { draggable: t("screenReaderInstructions") } }}
      >
        <SortableContext items={parts.map((p) => p.type)} strategy={horizontalListSortingStrategy}>
          <ol className="date-parts" aria-labelledby={labelledBy} aria-roledescription={t("ariaRoleDescription")} aria-label={t("ariaLabel")}>
            {parts.map((part, index) => (
              <PartWithSeparator key={part.type} first={index === 0} subdelimiter={subdelimiter}>
                <PartBadge part={part} index={index} readOnly={readOnly} onFormat={onFormat} />
              </PartWithSeparator>
            ))}
          </ol>
        </SortableContext>
      </DndContext>
      <p className="date-preview">
        {t("previewLabel")} <strong data-testid="date-preview">{previewDate(parts, subdelimiter, today)}</strong>
      </p>
    </div>
  );
}

function PartWithSeparator({ first, subdelimiter, children }: { first: boolean; subdelimiter: string; children: ReactNode }) {
  return (
    <>
      {!first && (
        <li className="date-separator" aria-hidden="true">
          <span className="delimiter-badge">{delimiterBadge(subdelimiter)}</span>
        </li>
      )}
      {children}
    </>
  );
}
