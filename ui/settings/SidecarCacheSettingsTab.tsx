// How long desktop installations keep the organisation's sidecars.

import * as Popover from "@radix-ui/react-popover";
import { useEffect, useId, useState, type FormEvent } from "react";

import { useScopedTranslator, useTranslator } from "../core/languages";
import { RETENTION_OPTIONS, normalizeRetention, retentionOfRow } from "./retention";
import { settingsErrorText } from "./settings_messages";
import type { SettingsTabProps } from "./tab_props";
import { SaveFooter } from "./SaveFooter";

export default function SidecarCacheSettingsTab({ row, readOnly, save, onSaved }: SettingsTabProps) {
  const t = useScopedTranslator("app.settings.sidecarCache");
  const tAll = useTranslator();
  const ids = useId();
  const [value, setValue] = useState(() => retentionOfRow(row));
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);

  // A reloaded row replaces the choice only when the stored value changed: the reload that follows a save
  // in another tab must not undo a choice not yet saved.
  const stored = retentionOfRow(row);
  useEffect(() => setValue(stored), [stored]);

  const option = RETENTION_OPTIONS.find((o) => o.value === value);
  // A stored value outside the options is shown as it is.
  const shown = option !== undefined ? t(`options.${option.key}`) : value;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const retention = normalizeRetention(value);
    if (retention === undefined) return setError(t("invalidRetention"));
    setError(null);
    setSaving(true);
    try {
      const result = await save({ sidecar_cache_retention: retention });
      if (result.success) {
        // The page's notice says it once; no status line repeats it beside the button.
        onSaved(t("saveSuccess"));
      } else setError(settingsErrorText(tAll, result.error, "app.settings.sidecarCache.saveError"));
    } catch (failure) {
      console.error("Failed to update sidecar cache settings:", failure);
      setError(t("saveError"));
    } finally {
      setSaving(false);
    }
  };

  const labelId = `${ids}-label`;
  return (
    <section className="settings-card" aria-labelledby={`${ids}-title`}>
      <h2 id={`${ids}-title`}>{t("title")}</h2>
      <p className="settings-description">{readOnly ? t("readOnlyDescription") : t("description")}</p>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <div className="settings-field">
          <span className="settings-label" id={labelId}>
            {t("label")}
          </span>
          {readOnly ? (
            <div className="retention-static" aria-labelledby={labelId} data-testid="retention-value">
              {shown}
            </div>
          ) : (
            <Popover.Root open={open} onOpenChange={setOpen}>
              <Popover.Trigger className="retention-trigger" aria-labelledby={`${labelId} ${ids}-value`} data-testid="retention-value">
                <span id={`${ids}-value`}>{shown}</span>
              </Popover.Trigger>
              <Popover.Portal>
                <Popover.Content className="menu-content settings-popover" sideOffset={4} align="start" aria-label={t("selectorTitle")}>
                  <p className="menu-label">{t("selectorTitle")}</p>
                  <div className="settings-choice-list">
                    {RETENTION_OPTIONS.map((o) => (
                      <button
                        key={o.key}
                        type="button"
                        className={o.value === value ? "settings-choice current" : "settings-choice"}
                        aria-pressed={o.value === value}
                        onClick={() => {
                          setValue(o.value);
                          setOpen(false);
                        }}
                      >
                        {t(`options.${o.key}`)}
                      </button>
                    ))}
                  </div>
                </Popover.Content>
              </Popover.Portal>
            </Popover.Root>
          )}
          <p className="settings-help">{t("help")}</p>
        </div>
        <SaveFooter error={error} readOnly={readOnly} saving={saving} saveLabel={t("save")} />
      </form>
    </section>
  );
}
