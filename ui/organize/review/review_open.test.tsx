// @vitest-environment jsdom
import { act, cleanup, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";

import { MessageProvider, messagesOf } from "../../core/languages";
import { DEFAULT_NAMING_SETTINGS, type NamingSettings } from "../../domain/naming";
import { createManualTimers } from "../../test-support/manual_timers";
import { renameProposal } from "../../test-support/review_plans";
import { createOrganizeExecutionStore } from "../execution";
import { executionPortOf } from "../view/OrganizeFilesView";
import type { RowInputs } from "./rows";
import { ReviewScreen } from "./ReviewScreen";
import { SETTINGS_WAIT_MS } from "./use_plan_review";

// Every pass of the screen's row deriver, with the settings it was given.
const derived = vi.hoisted(() => ({ passes: [] as (NamingSettings | undefined)[] }));
vi.mock("./rows", async (importOriginal) => {
  const actual = await importOriginal<typeof import("./rows")>();
  return {
    ...actual,
    createRowDeriver: () => {
      const derive = actual.createRowDeriver();
      return (inputs: RowInputs) => {
        derived.passes.push(inputs.settings);
        return derive(inputs);
      };
    },
  };
});

afterEach(() => {
  cleanup();
  derived.passes.length = 0;
});

const ROOT = "/clients/mendez";
const operations = [
  renameProposal(`${ROOT}/scan-1.pdf`, "invoice", { vendor_name: "Acme Corp", invoice_date: "2024-03-05", invoice_number: "INV-001" }),
  renameProposal(`${ROOT}/scan-2.pdf`, "invoice", { vendor_name: "Beta LLC", invoice_date: "2024-04-01", invoice_number: "B-77" }),
];
const orgSettings: NamingSettings = { ...DEFAULT_NAMING_SETTINGS, delimiter: "_" };

function openScreen() {
  const timers = createManualTimers();
  const store = createOrganizeExecutionStore({
    startOrganizeExecution: async () => ({ planId: "plan-1", totalSteps: 0 }),
    listen: () => undefined,
    reportStartFailure: () => undefined,
    now: () => 1,
  });
  const screenWith = (settings: NamingSettings | undefined) => (
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <ReviewScreen
        toolCallId="manual-1"
        operations={operations}
        pickedRoot={ROOT}
        settings={settings}
        execution={executionPortOf(store)}
        grantScope="organize:org"
        grantToken={() => ""}
        confirmDeletion={async () => true}
        openGrantedPath={async () => undefined}
        onDraftChange={() => undefined}
        onFinished={() => undefined}
        onWarning={() => undefined}
        onOutcome={() => undefined}
        onOpenFailed={() => undefined}
        timers={timers}
      />
    </MessageProvider>
  );
  const view = render(screenWith(undefined));
  const rowNames = () => screen.queryAllByTestId("organize-row-name").map((e) => e.textContent);
  return { timers, rowNames, settingsArrive: (settings: NamingSettings) => view.rerender(screenWith(settings)) };
}

describe("opening a plan's review", () => {
  it("makes its rows once, with the organisation's naming settings, and shows nothing made without them", () => {
    const h = openScreen();
    expect(document.querySelector(".review-screen")?.getAttribute("aria-busy")).toBe("true");
    expect(h.rowNames()).toEqual([]);
    expect(derived.passes).toEqual([]);

    h.settingsArrive(orgSettings);
    expect(h.rowNames()).toEqual(["Acme_Corp_2024_03_05_INV-001.pdf", "Beta_LLC_2024_04_01_B-77.pdf"]);
    expect(derived.passes).toHaveLength(1);
    expect(derived.passes[0]).toMatchObject({ delimiter: "_" });
  });

  it("shows the proposed names once the wait for the settings is over, and names them again when they come", async () => {
    const h = openScreen();
    await act(() => h.timers.advance(SETTINGS_WAIT_MS - 1));
    expect(h.rowNames()).toEqual([]);
    await act(() => h.timers.advance(1));
    expect(h.rowNames()).toEqual(operations.map((o) => o.destinationPath!.slice(ROOT.length + 1)));
    expect(derived.passes).toEqual([undefined]);

    h.settingsArrive(orgSettings);
    expect(h.rowNames()).toEqual(["Acme_Corp_2024_03_05_INV-001.pdf", "Beta_LLC_2024_04_01_B-77.pdf"]);
    expect(derived.passes).toHaveLength(2);
  });
});
