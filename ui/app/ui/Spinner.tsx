import { text } from "../texts/en";

export function LoadingScreen() {
  return (
    <div className="loading-screen" role="status" aria-live="polite">
      <span className="spinner" aria-hidden="true" />
      <span>{text("common.loading")}</span>
    </div>
  );
}
