// What the error page of every route shows for a failure, and how that failure is reported.

import { isRouteErrorResponse } from "react-router-dom";

import type { Translate } from "../../core/languages";

export interface RouteErrorContent {
  status: number;
  title: string;
  text: string;
  /** Only the unexpected kinds offer "Refresh Page". */
  canRefresh: boolean;
}

export type RouteErrorReport =
  | { kind: "message"; message: string; level: "error"; extras: { status: number; statusText: string; data: unknown } }
  | { kind: "exception"; error: unknown }
  | null;

export function routeErrorStatus(error: unknown): number {
  return isRouteErrorResponse(error) ? error.status : 500;
}

export function routeErrorContent(error: unknown, t: Translate): RouteErrorContent {
  const status = routeErrorStatus(error);
  switch (status) {
    case 401:
      return { status, title: t("routeError.401.title"), text: t("routeError.401.text"), canRefresh: false };
    case 403:
      return { status, title: t("routeError.403.title"), text: t("routeError.403.text"), canRefresh: false };
    case 404:
      return { status, title: t("routeError.404.title"), text: t("routeError.404.text"), canRefresh: false };
  }
  if (status >= 500) {
    return { status, title: t("routeError.500.title"), text: t("routeError.500.text"), canRefresh: true };
  }
  return { status, title: t("routeError.other.title"), text: t("routeError.other.text"), canRefresh: true };
}

/** A route answer of 500 or above is reported as a message, one below is not; a thrown error always is. */
export function routeErrorReport(error: unknown): RouteErrorReport {
  if (!isRouteErrorResponse(error)) return { kind: "exception", error };
  if (error.status < 500) return null;
  return {
    kind: "message",
    message: `Route error ${error.status}`,
    level: "error",
    extras: { status: error.status, statusText: error.statusText, data: error.data },
  };
}
