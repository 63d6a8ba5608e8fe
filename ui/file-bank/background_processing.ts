// The page's background processing: the active organisation, its cache retention, the file-bank
// service for it and the one manager that follows processing for every file bank.

import type { SupabaseClient } from "@supabase/supabase-js";

import { applySidecarCacheRetention, getGrantToken, listenUntilStopped, revokeFileBankGrants } from "../bridge";
import { readOrgSettings } from "../core/orgs/org_settings";
import { listOrganizations, pickActiveOrganization } from "../core/orgs/organizations";
import { ORG_SETTINGS_UPDATED, STORAGE_NAMES } from "../base/storage_names";
import { captureFailure } from "../core/telemetry/capture_failure";
import { BackgroundManager } from "./background_manager";
import { guardedPlatform } from "./guarded_platform";
import { jobStatusSubscriber } from "./job_status_channel";
import { createFileBankPlatform, createFileBankPlatformStub, type FileBankPlatform } from "./platform";
import { systemTimers, type TimerSource } from "../base/timers";

export interface BackgroundProcessingOptions {
  client: SupabaseClient;
  supabaseUrl: string;
  publishableKey: string;
  getAuthToken: () => Promise<string | null>;
  timers?: TimerSource;
  /** The active organisation changed from one organisation to another. */
  onOrganisationSwitched?: (previousOrgId: string, orgId: string) => void;
}

export interface BackgroundProcessingSnapshot {
  orgId: string | null;
  userId: string | null;
}

/** Reads the organisation's retention setting and hands it to the native side; "never" without one. */
export async function applyOrganisationRetention(client: SupabaseClient, orgId: string): Promise<void> {
  try {
    const retention = (await readOrgSettings(client, orgId, ["sidecar_cache_retention"]))?.sidecar_cache_retention;
    await applySidecarCacheRetention(retention || "never");
  } catch (error) {
    captureFailure(error, { feature: "background", action: "apply-sidecar-retention" });
  }
}

/** Report-tab scopes of an organisation that hold a stored grant token. */
function reportScopesOf(orgId: string): string[] {
  const prefix = `tdr:${orgId}:`;
  const scopes: string[] = [];
  try {
    const store = typeof window !== "undefined" ? window.sessionStorage : undefined;
    if (store === undefined) return scopes;
    for (let i = 0; i < store.length; i += 1) {
      const key = store.key(i);
      if (key === null || !key.startsWith(STORAGE_NAMES.grantTokenPrefix + prefix)) continue;
      const scope = key.slice(STORAGE_NAMES.grantTokenPrefix.length);
      if (getGrantToken(scope) !== undefined) scopes.push(scope);
    }
  } catch {
    // No storage: no stored scopes.
  }
  return scopes;
}

export class BackgroundProcessing {
  readonly manager: BackgroundManager;
  /** The service for the current organisation and user, with grant retention and the retention gate. */
  readonly platform: FileBankPlatform;
  private service: FileBankPlatform = createFileBankPlatformStub();
  private orgId: string | null = null;
  private userId: string | null = null;
  private retention = openGate();
  private loads = 0;
  private readonly listeners = new Set<() => void>();
  private stopListening: (() => void) | undefined;

  constructor(private readonly options: BackgroundProcessingOptions) {
    const timers = options.timers ?? systemTimers;
    this.manager = new BackgroundManager({ service: () => this.platform, timers });
    this.platform = guardedPlatform(() => this.service, {
      retainGrant: (scope) => this.manager.retainGrant(scope),
      retentionApplied: () => this.retention.promise,
      onServiceChanged: (listener) => this.onChange(listener),
    });
  }

  /** The same object until the organisation or the user changes, as React's external-store reads need. */
  snapshot(): BackgroundProcessingSnapshot {
    const last = this.lastSnapshot;
    if (last !== undefined && last.orgId === this.orgId && last.userId === this.userId) return last;
    this.lastSnapshot = { orgId: this.orgId, userId: this.userId };
    return this.lastSnapshot;
  }

  private lastSnapshot: BackgroundProcessingSnapshot | undefined;

  onChange(listener: () => void): () => void {
    this.listeners.add(listener);
    return () => void this.listeners.delete(listener);
  }

  /** Loads the active organisation now and again on every settings change. */
  start(): void {
    if (this.stopListening !== undefined) return;
    this.manager.resume();
    this.stopListening = listenUntilStopped(ORG_SETTINGS_UPDATED, () => void this.reload());
    void this.reload();
  }

  setUser(userId: string | null): void {
    if (userId === this.userId) return;
    this.userId = userId;
    this.rebuildService();
    if (this.stopListening !== undefined) void this.reload();
  }

  /**
   * Takes the active organisation and applies its retention; sidecar fetches asked for meanwhile wait
   * until the retention is applied.
   */
  async reload(): Promise<void> {
    const load = ++this.loads;
    if (this.retention.settled) this.retention = openGate();
    const gate = this.retention;
    try {
      const list = await listOrganizations(this.options.client);
      if (load !== this.loads) return;
      const orgId = list.kind === "ok" ? (pickActiveOrganization(list.organizations)?.id ?? null) : null;
      this.switchOrganisation(orgId);
      if (orgId !== null) await applyOrganisationRetention(this.options.client, orgId);
    } finally {
      // A later load settles the gate when it is done.
      if (load === this.loads) gate.settle();
    }
  }

  /** Stops listening and following until the next `start`. */
  stop(): void {
    this.stopListening?.();
    this.stopListening = undefined;
    this.manager.suspend();
    this.retention.settle();
  }

  private switchOrganisation(orgId: string | null): void {
    const previous = this.orgId;
    if (orgId === previous) return;
    this.orgId = orgId;
    this.rebuildService();
    if (previous !== null && orgId !== null) {
      for (const scope of reportScopesOf(previous)) this.manager.scheduleGrantRevoke(scope);
      this.options.onOrganisationSwitched?.(previous, orgId);
    }
  }

  private rebuildService(): void {
    const { orgId, userId } = this;
    this.service =
      orgId === null || userId === null
        ? createFileBankPlatformStub()
        : createFileBankPlatform({
            orgId,
            userId,
            getAuthToken: this.options.getAuthToken,
            supabaseUrl: this.options.supabaseUrl,
            publishableKey: this.options.publishableKey,
            client: this.options.client,
            subscribeToJobStatus: jobStatusSubscriber(this.options.client, orgId),
          });
    this.manager.serviceChanged();
    for (const listener of [...this.listeners]) listener();
  }
}

interface Gate {
  promise: Promise<void>;
  settle(): void;
  settled: boolean;
}

function openGate(): Gate {
  let resolve!: () => void;
  const gate: Gate = {
    promise: new Promise<void>((settle) => (resolve = settle)),
    settled: false,
    settle() {
      gate.settled = true;
      resolve();
    },
  };
  return gate;
}

let current: BackgroundProcessing | undefined;

/** Makes `processing` the page's background processing for `scheduleGrantRevocation`. */
export function setCurrentBackgroundProcessing(processing: BackgroundProcessing | undefined): void {
  current = processing;
}

/**
 * Revokes a closed conversation's grant once no upload, scan or processing of it runs; without a
 * background manager (signed out) at once.
 */
export function scheduleGrantRevocation(conversationId: string): void {
  if (current !== undefined) {
    current.manager.scheduleGrantRevoke(conversationId);
    return;
  }
  revokeFileBankGrants(conversationId).catch(() => {
    // Dropped with the orphaned grants at the next start.
  });
}
