// One delimiter choice: a badge that opens the list of delimiters, or only the badge when read-only.

import * as Popover from "@radix-ui/react-popover";
import { useState } from "react";

import { useScopedTranslator } from "../core/languages";
import { DELIMITER_CHOICES, delimiterBadge } from "./naming_form";

export function DelimiterSelector({
  id,
  value,
  readOnly,
  labelledBy,
  describedBy,
  onChange,
}: {
  id: string;
  value: string;
  readOnly: boolean;
  labelledBy: string;
  describedBy?: string;
  onChange(value: string): void;
}) {
  const t = useScopedTranslator("app.settings.naming.delimiterSelector");
  const [open, setOpen] = useState(false);
  const current = DELIMITER_CHOICES.find((c) => c.value === value);
  const badge = (
    <span className="delimiter-badge" data-value={value}>
      {delimiterBadge(value)}
    </span>
  );
  if (readOnly) {
    return (
      <div id={id} className="delimiter-static" aria-labelledby={labelledBy} aria-describedby={describedBy}>
        {badge}
        {current !== undefined && <span className="delimiter-name">{t(current.key)}</span>}
      </div>
    );
  }
  return (
    <Popover.Root open={open} onOpenChange={setOpen}>
      <Popover.Trigger id={id} className="delimiter-trigger" aria-labelledby={`${labelledBy} ${id}`} aria-describedby={describedBy}>
        {badge}
        {current !== undefined && <span className="delimiter-name">{t(current.key)}</span>}
      </Popover.Trigger>
      <Popover.Portal>
        <Popover.Content className="menu-content settings-popover" sideOffset={4} align="start" aria-label={t("title")}>
          <p className="menu-label">{t("title")}</p>
          <div className="settings-choice-list">
            {DELIMITER_CHOICES.map((choice) => (
              <button
                key={choice.key}
                type="button"
                className={choice.value === value ? "settings-choice current" : "settings-choice"}
                aria-pressed={choice.value === value}
                onClick={() => {
                  onChange(choice.value);
                  setOpen(false);
                }}
              >
                <span className="delimiter-badge">{delimiterBadge(choice.value)}</span>
                {t(choice.key)}
              </button>
            ))}
          </div>
        </Popover.Content>
      </Popover.Portal>
    </Popover.Root>
  );
}
