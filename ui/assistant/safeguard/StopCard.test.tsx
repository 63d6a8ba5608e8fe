// @vitest-environment jsdom
import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";

import { MessageProvider, messagesOf } from "../../core/languages";
import { toolCardFor } from "../cards/registry";
import "./StopCard";

afterEach(cleanup);

function show(input: Record<string, unknown>, isStreaming = false) {
  const interactions: unknown[][] = [];
  const Card = toolCardFor("_agent_circuit_breaker_stop")!;
  render(
    <MessageProvider locale="en" messages={messagesOf("en")}>
      <Card
        toolCallId="card-1"
        name="_agent_circuit_breaker_stop"
        input={input}
        output="{}"
        state="completed"
        isStreaming={isStreaming}
        inputStreaming={false}
        onInteraction={(...args) => void interactions.push(args)}
      />
    </MessageProvider>,
  );
  return interactions;
}

describe("the stop card", () => {
  it.each<{ input: Record<string, unknown>; title: string; text: string }>([
    {
      input: { reason: "turn_cap", turnsUsed: 3, maxTurns: 3 },
      title: "The assistant has been working for a while",
      text: "It paused after 3 of 3 steps to make sure it isn't stuck. Continue to give it more time, or try again with a smaller batch of files.",
    },
    {
      input: { reason: "cost_cap", costUsedUsd: 5.0012, maxCostUsd: 5 },
      title: "The assistant has been working for a while",
      text: "It paused after using about $5.00 of the $5.00 allowed for a single run to make sure it isn't stuck. Continue to give it more time, or try again with a smaller batch of files.",
    },
    {
      input: { reason: "repetition_cap", repeatedToolName: "read_file_content" },
      title: "The assistant may be stuck on the same step",
      text: "It kept retrying the same action (read_file_content). Continue to let it keep trying, or try again with a smaller batch of files.",
    },
    {
      input: { reason: "repetition_cap" },
      title: "The assistant may be stuck on the same step",
      text: "It kept retrying the same action (—). Continue to let it keep trying, or try again with a smaller batch of files.",
    },
    { input: { turnsUsed: 40, maxTurns: 40 }, title: "The assistant has been working for a while", text: "It paused after 40 of 40 steps to make sure it isn't stuck. Continue to give it more time, or try again with a smaller batch of files." },
  ])("explains $input.reason", ({ input, title, text }) => {
    show(input);
    expect(screen.getByText(title)).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("asks to continue, but not while a reply streams", () => {
    const interactions = show({ reason: "turn_cap", turnsUsed: 1, maxTurns: 1 });
    fireEvent.click(screen.getByText("Continue anyway"));
    expect(interactions).toEqual([["card-1", "_agent_circuit_breaker_stop", { action: "continue" }]]);
    cleanup();
    show({ reason: "turn_cap" }, true);
    expect((screen.getByText("Continue anyway") as HTMLButtonElement).disabled).toBe(true);
  });
});
