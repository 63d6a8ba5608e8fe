// Every name under which the page keeps something, in one table so that no two features collide.

export const STORAGE_NAMES = {
  /** Key-value store file of the authentication client's session entries (credentials). */
  authStore: "auth.bin",
  /** Key-value store file of the user's settings, mirrored into local storage. */
  userSettingsStore: "user-settings.json",
  /** Local storage: id of the organisation chosen in the switcher. */
  activeOrgId: "active-org-id",
  /** Session storage prefix of a grant scope's token. */
  grantTokenPrefix: "ondrel:fb-grant-token:",
  modelRegistry: "ondrel.model_registry.v1",
  markdownEditorSplit: "markdown-editor-split",
  sidebarCollapsed: "app-sidebar-collapsed",
  /** User settings. */
  appLocale: "app-locale",
  uiTheme: "vite-ui-theme",
} as const;

/** Shell event (no payload): an organisation's settings or the active organisation changed. */
export const ORG_SETTINGS_UPDATED = "org-settings-updated";
