import { isNativeShell } from "../bridge";

/**
 * Whether Save as PDF is offered. Our shell prints export windows natively on every platform it runs on,
 * so the button shows wherever the native bridge is; a plain browser has no export window to print.
 */
export function canSaveAsPdf(): boolean {
  return isNativeShell();
}
