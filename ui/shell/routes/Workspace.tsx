import { useEffect } from "react";

import { AppShell } from "../frame/AppShell";
import { BackgroundProcessingProvider } from "../frame/BackgroundProcessingProvider";
import { markAfterPaint } from "../../core/ui/paint_mark";

/** The signed-in workspace: a module of its own, so that the sign-in views load without it. */
export default function Workspace() {
  useEffect(() => markAfterPaint("workspace-painted"), []);
  return (
    <BackgroundProcessingProvider>
      <AppShell />
    </BackgroundProcessingProvider>
  );
}
