import { useTranslator } from "../languages";

export function LoadingScreen() {
  const t = useTranslator();
  return (
    <div className="loading-screen" role="status" aria-live="polite">
      <span className="spinner" aria-hidden="true" />
      <span>{t("common.loading")}</span>
    </div>
  );
}
