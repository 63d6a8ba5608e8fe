// Starts the stand-in backend once for the whole test run and hands its address to the tests.

import { spawn, type ChildProcess } from "node:child_process";
import { createInterface } from "node:readline";
import { fileURLToPath } from "node:url";

import type { GlobalSetupContext } from "vitest/node";

import type { StandInBackend } from "./stand_in_backend";

const START = fileURLToPath(new URL("../../devbackend/start", import.meta.url));
const START_LIMIT_MS = 120_000;

function announcement(child: ChildProcess): Promise<StandInBackend> {
  return new Promise((resolve, reject) => {
    const lines = createInterface({ input: child.stdout! });
    const timer = setTimeout(() => reject(new Error("the stand-in backend did not start in time")), START_LIMIT_MS);
    lines.once("line", (line) => {
      clearTimeout(timer);
      try {
        resolve(JSON.parse(line) as StandInBackend);
      } catch {
        reject(new Error(`the stand-in backend said: ${line}`));
      }
    });
    child.once("exit", (code) => {
      clearTimeout(timer);
      reject(new Error(`the stand-in backend ended with ${code} before it started`));
    });
  });
}

export default async function setup({ provide }: GlobalSetupContext) {
  const child = spawn(START, ["--port", "0", "--test"], { stdio: ["ignore", "pipe", "inherit"] });
  const backend = await announcement(child);
  provide("standInBackend", backend);
  return async () => {
    if (child.exitCode !== null) return;
    const ended = new Promise((resolve) => child.once("exit", resolve));
    child.kill("SIGTERM");
    await ended;
  };
}
