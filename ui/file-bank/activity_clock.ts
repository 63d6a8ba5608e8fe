// The file-bank panel's spinners and its pulsing "processing" bar move with one shared clock, a few
// steps a second, set on the panel as two style properties; they run no animations of their own. A
// window painted in software (a virtual display, a machine without a graphics driver) repaints at every
// animation frame while any animation runs, and that took the processor the bank's own work needed.

import { useEffect, type RefObject } from "react";

import { systemTimers, type TimerSource } from "../base/timers";

/** One step of the clock: the spinner turns by an eighth, the bar's pulse moves on by a twelfth. */
export const ACTIVITY_STEP_MS = 100;
const SPIN_STEPS = 8;
const PULSE_STEPS = 12;
const PULSE_LOW = 0.45;

/** The spinners' turn and the bar's opacity after `elapsedMs`. */
export function activityFrame(elapsedMs: number): { spinDegrees: number; pulseOpacity: number } {
  const step = Math.max(0, Math.floor(elapsedMs / ACTIVITY_STEP_MS));
  const phase = (step % PULSE_STEPS) / PULSE_STEPS;
  // From full to its lowest at half the pulse and back, eased in and out.
  const depth = (1 - Math.cos(2 * Math.PI * phase)) / 2;
  return {
    spinDegrees: (step % SPIN_STEPS) * (360 / SPIN_STEPS),
    pulseOpacity: Math.round((1 - (1 - PULSE_LOW) * depth) * 100) / 100,
  };
}

export const SPIN_PROPERTY = "--file-bank-spin";
export const PULSE_PROPERTY = "--file-bank-pulse";

function reducedMotion(): boolean {
  return typeof matchMedia === "function" && matchMedia("(prefers-reduced-motion: reduce)").matches;
}

/** Moves the clock of the element while `active`; a still panel (or a user who asked for less motion) shows its first step. */
export function useActivityClock(element: RefObject<HTMLElement>, active: boolean, timers: TimerSource = systemTimers): void {
  useEffect(() => {
    const target = element.current;
    if (target === null) return;
    const show = (elapsedMs: number) => {
      const { spinDegrees, pulseOpacity } = activityFrame(elapsedMs);
      target.style.setProperty(SPIN_PROPERTY, `${spinDegrees}deg`);
      target.style.setProperty(PULSE_PROPERTY, String(pulseOpacity));
    };
    show(0);
    if (!active || reducedMotion()) return;
    const start = timers.now();
    const tick = timers.setInterval(() => show(timers.now() - start), ACTIVITY_STEP_MS);
    return () => timers.clearInterval(tick);
  }, [element, active, timers]);
}
