// Opening or revealing a shown path, with a notice in the program's words when the desktop could not:
// a click that does nothing would leave the person guessing.

import { useCallback } from "react";

import { baseName, parentFolder } from "../../base/paths";
import { errorMessageOf } from "../../bridge";
import { useTranslator } from "../languages";
import { useToastIfHosted } from "../ui/toast";
import type { PathKind } from "./display_path";
import { openPathInScope } from "./open_path";

export type ScopedPathOpener = (grantScope: string, path: string, kind: PathKind) => void;


export function useOpenPathInScope(): ScopedPathOpener {
  const t = useTranslator();
  const show = useToastIfHosted();
  return useCallback<ScopedPathOpener>(
    (grantScope, path, kind) => {
      openPathInScope(grantScope, path, kind).catch((error: unknown) => {
        console.warn("[paths] opening a granted path failed", error);
        if (show === null) return;
        const toast = show;
        const [folder, name] = [parentFolder(path), baseName(path)];
        const gone = /doesn't exist|No such file/i.test(errorMessageOf(error));
        if (gone) toast({ title: t("common.openPath.missing", { name }), description: path, variant: "destructive" });
        else if (kind === "directory") toast({ title: t("common.openPath.noFolderProgram"), description: path, variant: "destructive" });
        else toast({ title: t("common.openPath.noFileManager", { name }), description: t("common.openPath.itIsIn", { folder }), variant: "destructive" });
      });
    },
    [t, show],
  );
}
