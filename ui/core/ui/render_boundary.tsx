// One region of the window that fails alone: a rendering error inside it is reported and the region
// shows its fallback, while the rest of the window goes on working. A new reset key (new content) tries
// the children again.

import { Component, type ErrorInfo, type ReactNode } from "react";

import { reportException } from "../telemetry/capture_failure";

interface RenderBoundaryProps {
  /** Names the region in the failure report. */
  region: string;
  fallback: ReactNode;
  resetKey?: unknown;
  children: ReactNode;
}

interface RenderBoundaryState {
  failed: boolean;
  key: unknown;
}

export class RenderBoundary extends Component<RenderBoundaryProps, RenderBoundaryState> {
  override state: RenderBoundaryState = { failed: false, key: this.props.resetKey };

  static getDerivedStateFromProps(props: RenderBoundaryProps, state: RenderBoundaryState): Partial<RenderBoundaryState> | null {
    return Object.is(props.resetKey, state.key) ? null : { failed: false, key: props.resetKey };
  }

  static getDerivedStateFromError(): Partial<RenderBoundaryState> {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error(`[${this.props.region}] render failed`, error);
    reportException(error, { region: this.props.region, componentStack: info.componentStack });
  }

  override render() {
    return this.state.failed ? this.props.fallback : this.props.children;
  }
}
