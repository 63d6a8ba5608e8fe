// The page's destructive confirmation: the "Delete" button enables only once the user typed "delete".

import * as Dialog from "@radix-ui/react-dialog";
import { createContext, useCallback, useContext, useState, type ReactNode } from "react";

import { useScopedTranslator } from "../../core/languages";
import { DELETE_TOKEN, isDeleteConfirmed, type DestructiveScope } from "./delete_token";

import "./destructive_confirm.css";

export interface DestructiveRequest {
  scope: DestructiveScope;
  /** For "acceptMany". */
  count?: number;
}

type ConfirmDestructive = (request: DestructiveRequest) => Promise<boolean>;

const ConfirmContext = createContext<ConfirmDestructive | null>(null);

interface Pending extends DestructiveRequest {
  /** A new request opens a fresh dialog (empty input). */
  id: number;
  resolve(confirmed: boolean): void;
}

let nextRequestId = 1;

/** Asks for a typed confirmation; resolves false on cancel, on close, and when a newer request replaces it. */
export function useDestructiveConfirm(): ConfirmDestructive {
  const confirm = useContext(ConfirmContext);
  if (confirm === null) throw new Error("useDestructiveConfirm must be used within a DestructiveConfirmHost");
  return confirm;
}

export function DestructiveConfirmHost({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const confirm = useCallback<ConfirmDestructive>(
    (request) =>
      new Promise<boolean>((resolve) =>
        setPending((previous) => {
          previous?.resolve(false);
          return { ...request, id: nextRequestId++, resolve };
        }),
      ),
    [],
  );
  const answer = (confirmed: boolean) => {
    pending?.resolve(confirmed);
    setPending(null);
  };
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {pending !== null && <DestructiveConfirmDialog key={pending.id} request={pending} onAnswer={answer} />}
    </ConfirmContext.Provider>
  );
}

function DestructiveConfirmDialog({ request, onAnswer }: { request: DestructiveRequest; onAnswer(confirmed: boolean): void }) {
  const t = useScopedTranslator("destructiveConfirm");
  const [typed, setTyped] = useState("");
  const values = { count: request.count ?? 0 };
  const confirmed = isDeleteConfirmed(typed);
  return (
    <Dialog.Root open onOpenChange={(open) => !open && onAnswer(false)}>
      <Dialog.Portal>
        <Dialog.Overlay className="destructive-confirm-overlay" />
        <Dialog.Content className="destructive-confirm" role="alertdialog">
          <Dialog.Title>{t(`${request.scope}.title`, values)}</Dialog.Title>
          <Dialog.Description>{t(`${request.scope}.description`, values)}</Dialog.Description>
          <form
            onSubmit={(event) => {
              event.preventDefault();
              if (confirmed) onAnswer(true);
            }}
          >
            <label className="destructive-confirm-hint" htmlFor="destructive-confirm-input">
              {t("typeToConfirmHint", { token: DELETE_TOKEN })}
            </label>
            <input
              id="destructive-confirm-input"
              aria-label={t("inputLabel")}
              placeholder={DELETE_TOKEN}
              autoComplete="off"
              autoFocus
              value={typed}
              onChange={(event) => setTyped(event.target.value)}
            />
            <div className="dialog-actions">
              <button type="button" onClick={() => onAnswer(false)}>
                {t("cancel")}
              </button>
              <button type="submit" className="destructive" disabled={!confirmed}>
                {t("confirm")}
              </button>
            </div>
          </form>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
