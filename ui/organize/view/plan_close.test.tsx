// @vitest-environment jsdom
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import type { OrganizeExecuteOperation, PlanExecutionResult } from "../../bridge";
import { MessageProvider, messagesOf } from "../../core/languages";
import { DEFAULT_NAMING_SETTINGS } from "../../domain/naming";
import { createManualTimers } from "../../test-support/manual_timers";
import { renameProposal } from "../../test-support/review_plans";
import { createOrganizeExecutionStore, EXECUTION_EVENTS } from "../execution";
import { ReviewScreen } from "../review/ReviewScreen";
import { executionPortOf } from "./OrganizeFilesView";
import { closePlanTab, createOrganizeTabStore, openPlanTab, type OrganizePlanTabPayload } from "./organize_tabs";

afterEach(cleanup);

const ROOT = "/clients/mendez";
const TOOL = "manual-1";
const SCOPE = "organize:org-1";

function openScreen(grantConversationId: string | undefined) {
  const listeners = new Map<string, (payload: unknown) => void>();
  const started: (readonly OrganizeExecuteOperation[])[] = [];
  const store = createOrganizeExecutionStore({
    startOrganizeExecution: async (request) => {
      started.push(request.operations);
      return { planId: "plan-1", totalSteps: request.operations.length };
    },
    listen: (event, callback) => void listeners.set(event, callback),
    reportStartFailure: () => undefined,
    now: () => 1,
  });
  store.initialize();
  const tabs = createOrganizeTabStore();
  const payload: OrganizePlanTabPayload = {
    input: { operations: [renameProposal(`${ROOT}/scan-1.pdf`, "invoice", { vendor_name: "Acme Corp", invoice_date: "2024-03-05" })], pickedRoot: ROOT },
    pickedRoot: ROOT,
    toolCallId: TOOL,
    ...(grantConversationId !== undefined ? { grantConversationId } : {}),
  };
  openPlanTab(tabs, payload);
  let closed = 0;
  const view = render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ReviewScreen
        toolCallId={TOOL}
        operations={payload.input.operations}
        pickedRoot={ROOT}
        settings={DEFAULT_NAMING_SETTINGS}
        execution={executionPortOf(store)}
        grantScope={grantConversationId ?? SCOPE}
        grantToken={() => "grant-token"}
        confirmDeletion={async () => true}
        openGrantedPath={async () => undefined}
        onDraftChange={() => undefined}
        onFinished={() => {
          // As the view does: the tab goes, and with it the screen.
          closePlanTab(tabs, store, TOOL, SCOPE);
          closed += 1;
        }}
        onWarning={() => undefined}
        onOutcome={() => undefined}
        onOpenFailed={() => undefined}
        timers={createManualTimers()}
      />
    </MessageProvider>,
  );
  const finishRun = async () => {
    const operations = started[0]!;
    const result: PlanExecutionResult = {
      planId: "plan-1",
      stepResults: operations.map((o, i) => ({ stepId: `s${i}`, status: "succeeded", executedToPath: o.destinationPath, organizeOperationId: o.id })),
      overallSuccess: true,
      rolledBack: false,
      durationMs: 5,
      wallClockTimeoutExceeded: false,
    };
    await act(async () => listeners.get(EXECUTION_EVENTS.completed)!({ toolCallId: TOOL, result }));
  };
  return { store, tabs, view, finishRun, closed: () => closed };
}

describe("closing a plan's screen", () => {
  it.each([
    { plan: "made in the view", grantConversationId: undefined, kept: false },
    { plan: "handed over under the view's own scope", grantConversationId: SCOPE, kept: false },
    { plan: "a chat's, whose card shows the run", grantConversationId: "conversation-7", kept: true },
  ])("after a successful run of a plan $plan", async ({ grantConversationId, kept }) => {
    const h = openScreen(grantConversationId);
    await act(async () => fireEvent.click(screen.getByText("Accept All")));
    await act(async () => fireEvent.click(screen.getByTestId("organize-apply")));
    expect(h.store.entry(TOOL)?.userReview?.acceptedOperations).toHaveLength(1);
    await h.finishRun();
    expect(h.closed()).toBe(1);
    h.view.unmount();

    expect(h.tabs.loadPayload(TOOL)).toBeUndefined();
    expect(h.tabs.getSnapshot().tabs).toEqual([]);
    if (kept) {
      expect(h.store.entry(TOOL)?.execution?.result?.stepResults).toHaveLength(1);
      expect(h.store.entry(TOOL)?.userReview?.action).toBe("apply");
    } else {
      // Nothing of the plan is held: no entry, no review, no result, no notice still to give.
      expect(h.store.getSnapshot().entries.size).toBe(0);
      expect(h.store.consumePostTerminalNotificationIfPending(TOOL)).toBe(false);
    }
  });

  it("after Dismiss All of a plan made in the view", async () => {
    const h = openScreen(undefined);
    await act(async () => fireEvent.click(screen.getByText("Dismiss All")));
    expect(h.closed()).toBe(1);
    h.view.unmount();
    expect(h.store.getSnapshot().entries.size).toBe(0);
    expect(h.tabs.loadPayload(TOOL)).toBeUndefined();
  });
});
