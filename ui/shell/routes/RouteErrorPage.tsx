import { useEffect } from "react";
import { useRouteError } from "react-router-dom";

import { reportException, reportMessage } from "../../core/telemetry/capture_failure";
import { useTranslator } from "../../core/languages";
import { routeErrorContent, routeErrorReport } from "./route_error";

export function RouteErrorPage() {
  const error = useRouteError();
  const t = useTranslator();
  const content = routeErrorContent(error, t);

  useEffect(() => {
    const report = routeErrorReport(error);
    if (report === null) return;
    if (report.kind === "message") reportMessage(report.message, report.level, report.extras);
    else reportException(report.error);
  }, [error]);

  return (
    <main className="route-error" data-status={content.status}>
      <p className="route-error-status">{content.status}</p>
      <h1>{content.title}</h1>
      <p>{content.text}</p>
      {content.canRefresh && (
        <button type="button" className="primary" onClick={() => window.location.reload()}>
          {t("routeError.refresh")}
        </button>
      )}
    </main>
  );
}
