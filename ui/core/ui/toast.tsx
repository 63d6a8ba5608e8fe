// Toasts: short notices in a corner that close by themselves. Radix gives them their live region, the F8
// way into the region, and tells when one is hovered or holds the focus; the host keeps each notice's
// closing timer (injectable), stops it meanwhile and takes it along when the notice goes.

import * as ToastPrimitive from "@radix-ui/react-toast";
import { createContext, useCallback, useContext, useEffect, useMemo, useRef, useState, type ReactNode } from "react";

import { systemTimers, type TimerHandle, type TimerSource } from "../../base/timers";
import { useTranslator } from "../languages/MessageProvider";

export interface ToastInput {
  title: string;
  description?: string;
  variant?: "default" | "destructive";
  /** How long it stays; six seconds unless a notice needs longer to be read. */
  lifetimeMs?: number;
}

interface ShownToast extends ToastInput {
  id: number;
}

/** A notice's time left: running from `startedAt`, or held (no handle) while it is hovered or focused. */
interface Closing {
  handle: TimerHandle | null;
  remainingMs: number;
  startedAt: number;
}

const TOAST_LIFETIME_MS = 6_000;
/** The key that moves the focus into the notices, as desktop programs have it. */
export const NOTICES_HOTKEY = "F8";

const ToastContext = createContext<((toast: ToastInput) => void) | null>(null);

export function useToast(): (toast: ToastInput) => void {
  const show = useContext(ToastContext);
  if (show === null) throw new Error("useToast must be used within a ToastHost");
  return show;
}

/** For a part that may be shown where no notices are (a card on its own): null there. */
export function useToastIfHosted(): ((toast: ToastInput) => void) | null {
  return useContext(ToastContext);
}

export function ToastHost({ children, timers = systemTimers }: { children: ReactNode; timers?: TimerSource }) {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const t = useTranslator();
  const nextId = useRef(1);
  const closing = useRef(new Map<number, Closing>());
  const dismiss = useCallback(
    (id: number) => {
      const timer = closing.current.get(id);
      if (timer?.handle != null) timers.clearTimeout(timer.handle);
      closing.current.delete(id);
      setToasts((list) => list.filter((toast) => toast.id !== id));
    },
    [timers],
  );
  const run = useCallback(
    (id: number, remainingMs: number) => {
      closing.current.set(id, { handle: timers.setTimeout(() => dismiss(id), remainingMs), remainingMs, startedAt: timers.now() });
    },
    [dismiss, timers],
  );
  const hold = useCallback(
    (id: number) => {
      const timer = closing.current.get(id);
      if (timer === undefined || timer.handle === null) return;
      timers.clearTimeout(timer.handle);
      closing.current.set(id, { handle: null, remainingMs: Math.max(0, timer.remainingMs - (timers.now() - timer.startedAt)), startedAt: timer.startedAt });
    },
    [timers],
  );
  const resume = useCallback(
    (id: number) => {
      const timer = closing.current.get(id);
      if (timer !== undefined && timer.handle === null) run(id, timer.remainingMs);
    },
    [run],
  );
  const show = useCallback(
    (toast: ToastInput) => {
      const id = nextId.current++;
      setToasts((list) => [...list, { ...toast, id }]);
      run(id, toast.lifetimeMs ?? TOAST_LIFETIME_MS);
    },
    [run],
  );
  useEffect(() => {
    const pending = closing.current;
    return () => {
      for (const timer of pending.values()) if (timer.handle !== null) timers.clearTimeout(timer.handle);
      pending.clear();
    };
  }, [timers]);
  const value = useMemo(() => show, [show]);
  const closeLabel = t("common.closeNotice");
  return (
    <ToastContext.Provider value={value}>
      {/* The host's own timers close the notices; Radix only says when to hold them. */}
      <ToastPrimitive.Provider duration={Infinity} label={t("common.notice")} swipeDirection="right">
        {children}
        {toasts.map((toast) => (
          <ToastPrimitive.Root
            key={toast.id}
            className={`toast toast-${toast.variant ?? "default"}`}
            type={toast.variant === "destructive" ? "foreground" : "background"}
            onPause={() => hold(toast.id)}
            onResume={() => resume(toast.id)}
            onOpenChange={(open) => {
              if (!open) dismiss(toast.id);
            }}
          >
            <ToastPrimitive.Title className="toast-title">{toast.title}</ToastPrimitive.Title>
            {toast.description !== undefined && (
              <ToastPrimitive.Description className="toast-text">{toast.description}</ToastPrimitive.Description>
            )}
            <ToastPrimitive.Close className="toast-close" aria-label={closeLabel}>
              ×
            </ToastPrimitive.Close>
          </ToastPrimitive.Root>
        ))}
        <ToastPrimitive.Viewport className="toasts" hotkey={[NOTICES_HOTKEY]} label={t("common.noticesRegion", { hotkey: NOTICES_HOTKEY })} />
      </ToastPrimitive.Provider>
    </ToastContext.Provider>
  );
}
