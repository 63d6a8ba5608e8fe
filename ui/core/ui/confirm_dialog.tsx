// One confirmation dialog for the whole page: `confirm` resolves true when the user confirms. Escape, a
// click outside and Cancel all answer no; focus starts on Cancel, stays inside while the dialog is open,
// and goes back where it was afterwards.

import * as Dialog from "@radix-ui/react-dialog";
import { createContext, useCallback, useContext, useState, type ReactNode } from "react";

export interface ConfirmRequest {
  title: string;
  description?: string;
  confirmLabel: string;
  cancelLabel: string;
}

type Confirm = (request: ConfirmRequest) => Promise<boolean>;

const ConfirmContext = createContext<Confirm | null>(null);

export function useConfirm(): Confirm {
  const confirm = useContext(ConfirmContext);
  if (confirm === null) throw new Error("useConfirm must be used within a ConfirmDialogHost");
  return confirm;
}

interface Pending extends ConfirmRequest {
  resolve(answer: boolean): void;
  /** What had the focus when the question was asked; it gets it back afterwards. */
  returnFocus: HTMLElement | null;
}

export function ConfirmDialogHost({ children }: { children: ReactNode }) {
  const [pending, setPending] = useState<Pending | null>(null);
  const confirm = useCallback<Confirm>(
    (request) =>
      new Promise<boolean>((resolve) => {
        setPending((previous) => {
          previous?.resolve(false);
          const focused = document.activeElement;
          return { ...request, resolve, returnFocus: previous?.returnFocus ?? (focused instanceof HTMLElement ? focused : null) };
        });
      }),
    [],
  );
  const answer = (value: boolean) => {
    pending?.resolve(value);
    setPending(null);
  };
  return (
    <ConfirmContext.Provider value={confirm}>
      {children}
      {pending !== null && (
        <Dialog.Root open onOpenChange={(open) => !open && answer(false)}>
          <Dialog.Portal>
            <Dialog.Overlay className="dialog-backdrop" />
            <Dialog.Content
              className="dialog confirm-dialog"
              role="alertdialog"
              aria-describedby={pending.description === undefined ? undefined : "confirm-description"}
              // Discarding is never the default: the safe answer has the focus.
              onOpenAutoFocus={(event) => {
                event.preventDefault();
                (event.currentTarget as HTMLElement).querySelector<HTMLElement>("[data-confirm-cancel]")?.focus();
              }}
              // No trigger of its own: the focus goes back to whatever asked.
              onCloseAutoFocus={(event) => {
                event.preventDefault();
                if (pending.returnFocus?.isConnected) pending.returnFocus.focus();
              }}
            >
              <Dialog.Title>{pending.title}</Dialog.Title>
              {pending.description !== undefined && <Dialog.Description id="confirm-description">{pending.description}</Dialog.Description>}
              <div className="dialog-actions">
                <button type="button" data-confirm-cancel onClick={() => answer(false)}>
                  {pending.cancelLabel}
                </button>
                <button type="button" className="primary" onClick={() => answer(true)}>
                  {pending.confirmLabel}
                </button>
              </div>
            </Dialog.Content>
          </Dialog.Portal>
        </Dialog.Root>
      )}
    </ConfirmContext.Provider>
  );
}
