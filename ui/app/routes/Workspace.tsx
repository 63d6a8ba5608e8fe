import { AppShell } from "../shell/AppShell";
import { BackgroundProcessingProvider } from "../shell/BackgroundProcessingProvider";

/** The signed-in workspace: a module of its own, so that the sign-in views load without it. */
export default function Workspace() {
  return (
    <BackgroundProcessingProvider>
      <AppShell />
    </BackgroundProcessingProvider>
  );
}
