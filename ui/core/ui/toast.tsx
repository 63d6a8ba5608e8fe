// Toasts: short notices in a corner that close by themselves.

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

const TOAST_LIFETIME_MS = 6_000;

const ToastContext = createContext<((toast: ToastInput) => void) | null>(null);

export function useToast(): (toast: ToastInput) => void {
  const show = useContext(ToastContext);
  if (show === null) throw new Error("useToast must be used within a ToastHost");
  return show;
}

export function ToastHost({ children, timers = systemTimers }: { children: ReactNode; timers?: TimerSource }) {
  const [toasts, setToasts] = useState<ShownToast[]>([]);
  const closeLabel = useTranslator()("common.closeNotice");
  const nextId = useRef(1);
  // Each shown notice's closing timer; a notice that goes (by hand or with the host) takes its timer along.
  const closing = useRef(new Map<number, TimerHandle>());
  const dismiss = useCallback(
    (id: number) => {
      const timer = closing.current.get(id);
      if (timer !== undefined) timers.clearTimeout(timer);
      closing.current.delete(id);
      setToasts((list) => list.filter((t) => t.id !== id));
    },
    [timers],
  );
  const show = useCallback(
    (toast: ToastInput) => {
      const id = nextId.current++;
      setToasts((list) => [...list, { ...toast, id }]);
      closing.current.set(
        id,
        timers.setTimeout(() => dismiss(id), toast.lifetimeMs ?? TOAST_LIFETIME_MS),
      );
    },
    [dismiss, timers],
  );
  useEffect(() => {
    const pending = closing.current;
    return () => {
      for (const timer of pending.values()) timers.clearTimeout(timer);
      pending.clear();
    };
  }, [timers]);
  const value = useMemo(() => show, [show]);
  return (
    <ToastContext.Provider value={value}>
      {children}
      <ol className="toasts" aria-live="polite">
        {toasts.map((t) => (
          <li key={t.id} className={`toast toast-${t.variant ?? "default"}`} role="status">
            <strong className="toast-title">{t.title}</strong>
            {t.description !== undefined && <p className="toast-text">{t.description}</p>}
            <button type="button" className="toast-close" aria-label={closeLabel} onClick={() => dismiss(t.id)}>
              ×
            </button>
          </li>
        ))}
      </ol>
    </ToastContext.Provider>
  );
}
