import { useEffect, useState } from "react";

import { errorMessageOf, invoke, isAppErrorAnswer, isNativeShell, listen } from "../bridge";

interface BridgeCheck {
  state: "idle" | "running" | "answered";
  answer?: string;
  isAppError?: boolean;
}

// A calendar text that the native side refuses: a round trip that always answers an error object.
const NOT_A_CALENDAR = "not a calendar";

export function App() {
  const [check, setCheck] = useState<BridgeCheck>({ state: "idle" });
  const [logRecords, setLogRecords] = useState(0);

  useEffect(() => {
    let unlisten: (() => void) | undefined;
    let active = true;
    void listen("log://log", () => setLogRecords((n) => n + 1)).then((fn) => {
      if (active) unlisten = fn;
      else fn();
    });
    return () => {
      active = false;
      unlisten?.();
    };
  }, []);

  const runCheck = async () => {
    setCheck({ state: "running" });
    try {
      const value = await invoke("write_calendar_event_temp_file", { icsContent: NOT_A_CALENDAR });
      setCheck({ state: "answered", answer: JSON.stringify({ ok: value }), isAppError: false });
    } catch (error) {
      const answer = isAppErrorAnswer(error) ? JSON.stringify(error) : errorMessageOf(error);
      setCheck({ state: "answered", answer, isAppError: isAppErrorAnswer(error) });
    }
  };

  return (
    <main className="app">
      <h1>Ondrel</h1>
      <p id="shell-status">{isNativeShell() ? "Running in the desktop shell." : "Running outside the desktop shell."}</p>
      <section>
        <button id="bridge-check" type="button" onClick={() => void runCheck()} disabled={check.state === "running"}>
          Check the native bridge
        </button>
        <pre id="bridge-answer" data-state={check.state} data-app-error={String(check.isAppError ?? false)}>
          {check.answer ?? ""}
        </pre>
      </section>
      <p id="log-records" data-count={logRecords}>
        Log records received: {logRecords}
      </p>
    </main>
  );
}
