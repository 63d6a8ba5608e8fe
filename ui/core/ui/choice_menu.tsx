// A button that opens a short list of choices, the current one checked. Arrow keys move between the
// choices, Enter or Space picks one; Escape or a click elsewhere closes without choosing.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";
import type { ReactNode } from "react";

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
  return (
    // Not modal: a click elsewhere closes the list and still reaches what was clicked.
    <DropdownMenu.Root modal={false}>
      <div className={`choice-menu ${className ?? ""}`.trim()}>
        <DropdownMenu.Trigger className="icon-button">
          {icon}
          <span className="sr-only">{label}</span>
        </DropdownMenu.Trigger>
      </div>
      <DropdownMenu.Portal>
        <DropdownMenu.Content aria-label={label} className="menu-surface choice-menu-list" align="end" sideOffset={4}>
          <DropdownMenu.RadioGroup value={current} onValueChange={(value) => onChoose(value as V)}>
            {choices.map((choice) => (
              <DropdownMenu.RadioItem
                key={choice.value}
                value={choice.value}
                className={choice.value === current ? "choice-menu-item current" : "choice-menu-item"}
                asChild
              >
                <button type="button">{choice.label}</button>
              </DropdownMenu.RadioItem>
            ))}
          </DropdownMenu.RadioGroup>
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
