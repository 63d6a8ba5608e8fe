// A grid of 6 × 8 cells: the hovered cells show the table's size; a click, Enter or Space inserts it.

import { useState } from "react";

import { useScopedTranslator } from "../core/languages";

const ROWS = 6;
const COLS = 8;

export function TablePicker({ onPick }: { onPick(rows: number, cols: number): void }) {
  const t = useScopedTranslator("app.markdownEditor");
  const [hover, setHover] = useState<{ rows: number; cols: number } | null>(null);
  const caption = hover ? t("tablePickerDimensions", { rows: hover.rows, cols: hover.cols }) : t("tablePickerLabel");
  return (
    <div className="table-picker" role="group" aria-label={t("tablePickerLabel")} onMouseLeave={() => setHover(null)}>
      <div className="table-picker-grid">
        {Array.from({ length: ROWS }, (_, r) =>
          Array.from({ length: COLS }, (_, c) => {
            const rows = r + 1;
            const cols = c + 1;
            const lit = hover !== null && rows <= hover.rows && cols <= hover.cols;
            return (
              <button
                key={`${rows}x${cols}`}
                type="button"
                className={lit ? "table-picker-cell lit" : "table-picker-cell"}
                aria-label={t("tablePickerDimensions", { rows, cols })}
                onMouseEnter={() => setHover({ rows, cols })}
                onFocus={() => setHover({ rows, cols })}
                onClick={() => onPick(rows, cols)}
              />
            );
          }),
        )}
      </div>
      <div className="table-picker-caption" aria-live="polite">
        {caption}
      </div>
    </div>
  );
}
