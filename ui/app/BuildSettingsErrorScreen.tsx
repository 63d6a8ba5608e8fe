import { text } from "./texts/en";

/** Shown instead of the page when it was built without valid settings: nothing else can work then. */
export function BuildSettingsErrorScreen({ problems }: { problems: readonly string[] }) {
  return (
    <main className="build-settings-error">
      <h1>{text("settings.invalidBuild.title")}</h1>
      <ul>
        {problems.map((p) => (
          <li key={p}>{p}</li>
        ))}
      </ul>
    </main>
  );
}
