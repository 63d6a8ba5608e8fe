// The organisation's profile and logo.

import { useEffect, useId, useRef, useState, type ChangeEvent, type FormEvent, type ReactNode } from "react";

import { useScopedTranslator, useTranslator } from "../core/languages";
import { LOGO_BUCKET, LOGO_TYPES, validateLogoFile } from "./logo_file";
import { profileFieldsOf, validateOrgDomain, validateOrgPhone, type OrgProfileFields } from "./org_profile";
import { removeOrgLogo, uploadOrgLogo, type SettingsBackend } from "./org_settings_service";
import { settingsErrorText } from "./settings_messages";
import type { SettingsTabProps } from "./tab_props";
import { SaveFooter } from "./SaveFooter";

function FormField({ id, label, help, error, children }: { id: string; label: string; help: string; error?: string | null; children: ReactNode }) {
  return (
    <div className="settings-field">
      <label htmlFor={id}>{label}</label>
      {children}
      <p className="settings-help" id={`${id}-help`}>
        {help}
      </p>
      {error ? (
        <p className="settings-error" id={`${id}-error`} role="alert">
          {error}
        </p>
      ) : null}
    </div>
  );
}

function logoUrlOf(backend: SettingsBackend, row: SettingsTabProps["row"]): string | null {
  const path = row?.logo_path;
  return typeof path === "string" && path !== "" ? backend.client.storage.from(LOGO_BUCKET).getPublicUrl(path).data.publicUrl : null;
}

function LogoPlaceholder() {
  return (
    <svg viewBox="0 0 48 48" width="48" height="48" aria-hidden="true" className="logo-placeholder">
      <rect x="4" y="8" width="40" height="32" rx="4" fill="none" stroke="currentColor" strokeWidth="2" />
      <circle cx="17" cy="19" r="4" fill="currentColor" />
      <path d="M8 36l12-12 8 8 6-6 10 10" fill="none" stroke="currentColor" strokeWidth="2" />
    </svg>
  );
}

export function ProfileTab({
  row,
  readOnly,
  save,
  onSaved,
  backend,
  onLogoChanged,
}: SettingsTabProps & { backend: SettingsBackend; onLogoChanged(): void }) {
  const t = useScopedTranslator("app.settings.orgProfile");
  const tAll = useTranslator();
  const ids = useId();
  const [fields, setFields] = useState<OrgProfileFields>(() => profileFieldsOf(row));
  const [saving, setSaving] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [logoUrl, setLogoUrl] = useState<string | null>(() => logoUrlOf(backend, row));
  const [logoBusy, setLogoBusy] = useState(false);
  const [logoError, setLogoError] = useState<string | null>(null);
  const picker = useRef<HTMLInputElement>(null);

  // Stored values that changed replace pending edits; a reload of the same values keeps them.
  const storedKey = JSON.stringify(profileFieldsOf(row));
  const storedLogoUrl = logoUrlOf(backend, row);
  useEffect(() => setFields(JSON.parse(storedKey) as OrgProfileFields), [storedKey]);
  useEffect(() => setLogoUrl(storedLogoUrl), [storedLogoUrl]);

  const set = (key: keyof OrgProfileFields) => (event: ChangeEvent<HTMLInputElement | HTMLTextAreaElement>) =>
    setFields((f) => ({ ...f, [key]: event.target.value }));

  const domainInvalid = fields.orgDomain.trim() !== "" && !validateOrgDomain(fields.orgDomain).ok;
  const phoneInvalid = fields.phone.trim() !== "" && !validateOrgPhone(fields.phone).ok;
  const domainMessage = domainInvalid ? t("invalidOrgDomain") : null;
  const phoneMessage = phoneInvalid ? t("invalidPhone") : null;

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const domain = validateOrgDomain(fields.orgDomain);
    if (!domain.ok) return setError(t("invalidOrgDomain"));
    if (!validateOrgPhone(fields.phone).ok) return setError(t("invalidPhone"));
    setError(null);
    setSaving(true);
    try {
      const { name, email, phone, address, website } = fields;
      const result = await save({ org_profile: { name, email, phone, address, website }, org_domain: domain.value });
      if (result.success) {
        // The page's notice says it once; no status line repeats it beside the button.
        onSaved(t("saveSuccess"));
      } else {
        setError(settingsErrorText(tAll, result.error, "app.settings.orgProfile.saveError"));
      }
    } catch (failure) {
      console.error("Failed to update organization profile:", failure);
      setError(t("saveError"));
    } finally {
      setSaving(false);
    }
  };

  const chooseLogo = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = "";
    if (file === undefined) return;
    setLogoError(null);
    const check = validateLogoFile(file.type, file.size);
    if (check !== "ok") return setLogoError(t(`logo.${check}`));
    setLogoBusy(true);
    try {
      const result = await uploadOrgLogo(backend, { type: file.type, size: file.size, body: file });
      if (result.success) {
        setLogoUrl(result.url ?? null);
        onLogoChanged();
      } else setLogoError(settingsErrorText(tAll, result.error, "app.settings.orgProfile.logo.uploadError"));
    } finally {
      setLogoBusy(false);
    }
  };

  const removeLogo = async () => {
    setLogoError(null);
    setLogoBusy(true);
    try {
      const result = await removeOrgLogo(backend);
      if (result.success) {
        setLogoUrl(null);
        onLogoChanged();
      } else setLogoError(settingsErrorText(tAll, result.error, "app.settings.orgProfile.logo.removeError"));
    } finally {
      setLogoBusy(false);
    }
  };

  const id = (name: string) => `${ids}-${name}`;
  const disabled = readOnly || saving;
  const describedBy = (name: string, message: string | null) => `${id(name)}-help${message ? ` ${id(name)}-error` : ""}`;

  return (
    <section className="settings-card" aria-labelledby={id("title")}>
      <h2 id={id("title")}>{t("title")}</h2>
      <p className="settings-description">{readOnly ? t("readOnlyDescription") : t("description")}</p>

      <div className="settings-field settings-logo">
        <span className="settings-label" id={id("logo")}>
          {t("fields.logo.label")}
        </span>
        <div className="settings-logo-row">
          <div className="settings-logo-box">
            {logoUrl !== null ? <img src={logoUrl} alt={t("logo.alt")} /> : <LogoPlaceholder />}
          </div>
          {!readOnly && (
            <div className="settings-logo-actions">
              <input
                ref={picker}
                type="file"
                hidden
                accept={LOGO_TYPES.map((l) => l.contentType).join(",")}
                onChange={(e) => void chooseLogo(e)}
                aria-labelledby={id("logo")}
                data-testid="logo-input"
              />
              <button type="button" disabled={logoBusy} onClick={() => picker.current?.click()}>
                {logoUrl !== null ? t("logo.replace") : t("logo.upload")}
              </button>
              {logoUrl !== null && (
                <button type="button" disabled={logoBusy} onClick={() => void removeLogo()}>
                  {t("logo.remove")}
                </button>
              )}
            </div>
          )}
          <span className="sr-only" aria-live="polite">
            {logoBusy ? t("logo.uploading") : ""}
          </span>
        </div>
        <p className="settings-help">{t("fields.logo.help")}</p>
        {logoError !== null && (
          <p className="settings-error" role="alert">
            {logoError}
          </p>
        )}
      </div>

      <form onSubmit={(e) => void submit(e)} noValidate>
        <FormField id={id("name")} label={t("fields.name.label")} help={t("fields.name.help")}>
          <input id={id("name")} type="text" value={fields.name} onChange={set("name")} disabled={disabled} aria-describedby={describedBy("name", null)} />
        </FormField>
        <FormField id={id("email")} label={t("fields.email.label")} help={t("fields.email.help")}>
          <input id={id("email")} type="email" value={fields.email} onChange={set("email")} disabled={disabled} aria-describedby={describedBy("email", null)} />
        </FormField>
        <FormField id={id("phone")} label={t("fields.phone.label")} help={t("fields.phone.help")} error={phoneMessage}>
          <input
            id={id("phone")}
            type="tel"
            value={fields.phone}
            placeholder={t("fields.phone.placeholder")}
            onChange={set("phone")}
            onBlur={() => {
              const phone = validateOrgPhone(fields.phone);
              if (phone.ok && phone.value !== null) setFields((f) => ({ ...f, phone: phone.value! }));
            }}
            disabled={disabled}
            aria-invalid={phoneInvalid}
            aria-describedby={describedBy("phone", phoneMessage)}
          />
        </FormField>
        <FormField id={id("address")} label={t("fields.address.label")} help={t("fields.address.help")}>
          <textarea id={id("address")} rows={3} value={fields.address} onChange={set("address")} disabled={disabled} aria-describedby={describedBy("address", null)} />
        </FormField>
        <FormField id={id("website")} label={t("fields.website.label")} help={t("fields.website.help")}>
          <input
            id={id("website")}
            type="url"
            value={fields.website}
            placeholder={t("fields.website.placeholder")}
            onChange={set("website")}
            disabled={disabled}
            aria-describedby={describedBy("website", null)}
          />
        </FormField>
        <FormField id={id("domain")} label={t("fields.orgDomain.label")} help={t("fields.orgDomain.help")} error={domainMessage}>
          <input
            id={id("domain")}
            type="text"
            value={fields.orgDomain}
            placeholder={t("fields.orgDomain.placeholder")}
            onChange={set("orgDomain")}
            onBlur={() => setFields((f) => ({ ...f, orgDomain: f.orgDomain.trim().toLowerCase() }))}
            disabled={disabled}
            aria-invalid={domainInvalid}
            aria-describedby={describedBy("domain", domainMessage)}
          />
        </FormField>
        <SaveFooter error={error} readOnly={readOnly} saving={saving} blocked={domainInvalid || phoneInvalid} saveLabel={t("save")} />
      </form>
    </section>
  );
}
