// A labelled button that opens one list of choices, the current one marked.

import * as DropdownMenu from "@radix-ui/react-dropdown-menu";

import { ChoiceItems } from "./AccountMenu";
import { ChevronIcon } from "./icons";

export function ChoiceDropdown<V extends string>({
  label,
  choices,
  current,
  onChoose,
}: {
  label: string;
  choices: ReadonlyArray<{ value: V; label: string }>;
  current: V;
  onChoose(value: V): void;
}) {
  return (
    <DropdownMenu.Root>
      <DropdownMenu.Trigger className="secondary choice-dropdown-trigger">
        {label}
        <ChevronIcon direction="down" />
      </DropdownMenu.Trigger>
      <DropdownMenu.Portal>
        <DropdownMenu.Content className="menu-content" sideOffset={4} align="start">
          <ChoiceItems choices={choices} current={current} onChoose={onChoose} />
        </DropdownMenu.Content>
      </DropdownMenu.Portal>
    </DropdownMenu.Root>
  );
}
