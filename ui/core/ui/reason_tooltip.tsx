// Why a control is unavailable, shown on hover and on keyboard focus. A disabled button receives neither
// pointer events nor focus, so the tooltip hangs on a wrapper that does; the wrapper names the reason as
// its description, so a screen reader hears it without opening anything. The wrapper stays while the
// reason comes and goes, so the control inside is never mounted afresh.

import * as Tooltip from "@radix-ui/react-tooltip";
import { useId, type ReactNode } from "react";

export function ReasonTooltip({ reason, children }: { reason: string | null | undefined; children: ReactNode }) {
  const id = useId();
  const shown = reason !== null && reason !== undefined && reason !== "";
  return (
    <Tooltip.Provider delayDuration={300}>
      <Tooltip.Root>
        <Tooltip.Trigger asChild>
          <span className="reason-tooltip-anchor" tabIndex={shown ? 0 : undefined} aria-describedby={shown ? id : undefined}>
            {children}
          </span>
        </Tooltip.Trigger>
        {shown && (
          <Tooltip.Portal>
            <Tooltip.Content className="reason-tooltip" sideOffset={4}>
              {reason}
            </Tooltip.Content>
          </Tooltip.Portal>
        )}
      </Tooltip.Root>
      {shown && (
        <span id={id} hidden>
          {reason}
        </span>
      )}
    </Tooltip.Provider>
  );
}
