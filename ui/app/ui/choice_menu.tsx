// A button that opens a short list of choices, the current one checked. Closes on a choice, on Escape
// and on a click elsewhere.

import { useEffect, useId, useRef, useState, type ReactNode } from "react";

export interface Choice<V extends string> {
  value: V;
  label: string;
}

export function ChoiceMenu<V extends string>({
  label,
  icon,
  choices,
  current,
  onChoose,
  className,
}: {
  /** Accessible name of the button. */
  label: string;
  icon: ReactNode;
  choices: readonly Choice<V>[];
  current: V;
  onChoose(value: V): void;
  className?: string;
}) {
  const [open, setOpen] = useState(false);
  const menuId = useId();
  const root = useRef<HTMLDivElement>(null);
  const button = useRef<HTMLButtonElement>(null);

  useEffect(() => {
    if (!open) return;
    const outside = (event: MouseEvent) => {
      if (root.current !== null && !root.current.contains(event.target as Node)) setOpen(false);
    };
    const escape = (event: KeyboardEvent) => {
      if (event.key !== "Escape") return;
      setOpen(false);
      button.current?.focus();
    };
    document.addEventListener("mousedown", outside);
    document.addEventListener("keydown", escape);
    root.current?.querySelector<HTMLElement>('[aria-checked="true"]')?.focus();
    return () => {
      document.removeEventListener("mousedown", outside);
      document.removeEventListener("keydown", escape);
    };
  }, [open]);

  return (
    <div className={`choice-menu ${className ?? ""}`.trim()} ref={root}>
      <button
        ref={button}
        type="button"
        className="icon-button"
        aria-haspopup="menu"
        aria-expanded={open}
        aria-controls={open ? menuId : undefined}
        onClick={() => setOpen((was) => !was)}
      >
        {icon}
        <span className="sr-only">{label}</span>
      </button>
      {open && (
        <div id={menuId} role="menu" aria-label={label} className="menu-surface choice-menu-list">
          {choices.map((choice) => (
            <button
              key={choice.value}
              type="button"
              role="menuitemradio"
              aria-checked={choice.value === current}
              className={choice.value === current ? "choice-menu-item current" : "choice-menu-item"}
              onClick={() => {
                setOpen(false);
                onChoose(choice.value);
              }}
            >
              {choice.label}
            </button>
          ))}
        </div>
      )}
    </div>
  );
}
