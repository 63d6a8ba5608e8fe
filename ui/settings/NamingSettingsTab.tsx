// The naming conventions: delimiter, sub-delimiter and date format, with the example they give.

import { useEffect, useId, useRef, useState, type FormEvent } from "react";

import { useScopedTranslator, useTranslator } from "../core/languages";
import { DateFormatBuilder } from "./DateFormatBuilder";
import { builderPartsOf, rejoinForSubdelimiter, renderBuilder, type BuilderParts } from "./date_format_builder";
import { DelimiterSelector } from "./DelimiterSelector";
import { delimiterExample, namingFormOf, type NamingForm } from "./naming_form";
import { settingsErrorText } from "./settings_messages";
import type { SettingsTabProps } from "./tab_props";
import { SaveFooter } from "./SaveFooter";

export default function NamingSettingsTab({ row, readOnly, save, onSaved }: SettingsTabProps) {
  const t = useScopedTranslator("app.settings.naming");
  const tAll = useTranslator();
  const ids = useId();
  const [form, setForm] = useState<NamingForm>(() => namingFormOf(row));
  const [parts, setParts] = useState<BuilderParts>(() => builderPartsOf(namingFormOf(row).date_format));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const shownSubdelimiter = useRef<string | null>(null);

  // Pending edits give way only to stored values that changed, not to every reload of the same row.
  const storedKey = JSON.stringify(namingFormOf(row));
  useEffect(() => {
    const next = JSON.parse(storedKey) as NamingForm;
    setForm(next);
    setParts(builderPartsOf(next.date_format));
    shownSubdelimiter.current = null;
  }, [storedKey]);

  // A changed sub-delimiter (not the first display) rewrites a valid stored template with it.
  useEffect(() => {
    const previous = shownSubdelimiter.current;
    shownSubdelimiter.current = form.subdelimiter;
    if (previous === null || previous === form.subdelimiter) return;
    setForm((f) => ({ ...f, date_format: rejoinForSubdelimiter(f.date_format, f.subdelimiter) }));
  }, [form.subdelimiter]);

  const same = form.delimiter === form.subdelimiter;
  const sameMessage = same ? t("delimiterSubdelimiterError") : null;

  const changeParts = (next: BuilderParts) => {
    setParts(next);
    setForm((f) => ({ ...f, date_format: renderBuilder(next, f.subdelimiter) }));
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (same) return setError(t("delimiterSubdelimiterError"));
    setError(null);
    setSaving(true);
    try {
      const result = await save({ delimiter: form.delimiter, subdelimiter: form.subdelimiter, date_format: form.date_format });
      if (result.success) {
        // The page's notice says it once; no status line repeats it beside the button.
        onSaved(t("saveSuccess"));
      } else setError(settingsErrorText(tAll, result.error, "app.settings.naming.saveError"));
    } catch (failure) {
      console.error("Failed to update naming settings:", failure);
      setError(t("saveError"));
    } finally {
      setSaving(false);
    }
  };

  const id = (name: string) => `${ids}-${name}`;
  return (
    <section className="settings-card" aria-labelledby={id("title")}>
      <h2 id={id("title")}>{t("title")}</h2>
      <p className="settings-description">{readOnly ? t("readOnlyDescription") : t("description")}</p>
      <form onSubmit={(e) => void submit(e)} noValidate>
        <div className="settings-delimiters">
          {(["delimiter", "subdelimiter"] as const).map((key) => (
            <div className="settings-field" key={key}>
              <span className="settings-label" id={id(`${key}-label`)}>
                {t(`${key}.label`)}
              </span>
              <DelimiterSelector
                id={id(key)}
                value={form[key]}
                readOnly={readOnly}
                labelledBy={id(`${key}-label`)}
                describedBy={id(`${key}-help`)}
                onChange={(value) => setForm((f) => ({ ...f, [key]: value }))}
              />
              <p className="settings-help" id={id(`${key}-help`)}>
                {t(`${key}.description`)}
              </p>
              {sameMessage !== null && (
                <p className="settings-error" role="alert">
                  {sameMessage}
                </p>
              )}
            </div>
          ))}
        </div>
        <div className="settings-example">
          <span className="settings-label">{t("delimiterExample.label")}</span>
          <code className="settings-example-line" data-testid="delimiter-example">
            {delimiterExample(form.delimiter, form.subdelimiter)}
          </code>
        </div>
        <div className="settings-field">
          <span className="settings-label" id={id("date-label")}>
            {t("dateFormat.label")}
          </span>
          <p className="settings-help">{t("dateFormat.description")}</p>
          <DateFormatBuilder parts={parts} subdelimiter={form.subdelimiter} readOnly={readOnly} labelledBy={id("date-label")} onChange={changeParts} />
          <input type="hidden" name="dateFormat" value={form.date_format} />
        </div>
        <SaveFooter error={error} readOnly={readOnly} saving={saving} blocked={same} saveLabel={t("save")} />
      </form>
    </section>
  );
}
