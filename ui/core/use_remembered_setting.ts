// A user setting held in page state: painted at once from its local mirror, then replaced by the stored
// value when that is valid; a choice is stored (store and mirror) and wins over a stored value still
// on its way.

import { useCallback, useEffect, useRef, useState } from "react";

import { readMirroredUserSetting, readUserSetting, writeUserSetting } from "./user_settings";

export function useRememberedSetting<V extends string>(
  key: string,
  isValid: (value: unknown) => value is V,
  fallback: V,
): [V, (next: V) => void] {
  const [value, setValue] = useState<V>(() => {
    const mirrored = readMirroredUserSetting(key);
    return isValid(mirrored) ? mirrored : fallback;
  });
  const chosen = useRef(false);

  useEffect(() => {
    let live = true;
    void readUserSetting(key).then((stored) => {
      if (live && !chosen.current && isValid(stored)) setValue(stored);
    });
    return () => {
      live = false;
    };
  }, [key, isValid]);

  const choose = useCallback(
    (next: V) => {
      if (!isValid(next)) return;
      chosen.current = true;
      setValue(next);
      void writeUserSetting(key, next);
    },
    [key, isValid],
  );
  return [value, choose];
}
