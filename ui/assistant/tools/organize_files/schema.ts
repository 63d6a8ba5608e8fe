// What the model is shown of `organize_files`: its name, description and parameter schema, word for word.

import { Type, type Static } from "@sinclair/typebox";

export const ORGANIZE_FILES_TOOL = "organize_files";
export const ORGANIZE_FILES_LABEL = "Organize files";

export const ORGANIZE_FILES_DESCRIPTION =
  "Propose moves between folders, create directories, deletes, and batch renames. Paths: copy verbatim from search_files or prior tool paths in this conversation—never query_sidecar for paths before a rename. Relative paths resolve from picked root only. For renames set operationType rename with sourcePath only (no nameBreakdown); optional renamePreferences for segment order, included fields, and value overrides. The user edits names via Manual takeover on the chat plan card. Large rename jobs: ~25 rows per call is a soft guideline (26 in one call is fine); run one call at a time, not parallel batches. Validates only; user approves in chat before disk changes.";

const textOrNumber = Type.Union([Type.String(), Type.Number()]);

const renamePreferences = Type.Object({
  segmentFieldOrder: Type.Optional(
    Type.Array(Type.String(), {
      description: "Ordered segment field keys for the basename (e.g. vendor_name before invoice_date). Omit fields to exclude them.",
    }),
  ),
  segmentOverrides: Type.Optional(
    Type.Record(Type.String(), textOrNumber, { description: "Override sidecar raw values before formatting (e.g. vendor_name: Acme Corp)." }),
  ),
  computedFormattedOverrides: Type.Optional(
    Type.Record(Type.String(), Type.String(), { description: "Manual formatted value for computed segments only (schedule/tax prefixes)." }),
  ),
  metadataOverrides: Type.Optional(
    Type.Record(Type.String(), textOrNumber, {
      description: "Sidecar metadata overrides merged before prefix resolution (e.g. property_type: primary | rental for Form 1098).",
    }),
  ),
});

const operation = Type.Object({
  operationType: Type.Optional(
    Type.Union(
      [Type.Literal("move"), Type.Literal("rename"), Type.Literal("createDirectory"), Type.Literal("deleteFile"), Type.Literal("deleteDirectory")],
      { description: "Kind; inferred from paths when omitted. For batch renames set `rename` explicitly with sourcePath from search_files." },
    ),
  ),
  sourcePath: Type.Optional(
    Type.String({ description: "Existing path from search_files or tools that return paths (verbatim). Absolute preferred; relative = picked root only." }),
  ),
  destinationPath: Type.Optional(
    Type.String({ description: "Target for move/createDirectory; match source path style unless relocating to another folder." }),
  ),
  renamePreferences: Type.Optional(renamePreferences),
});

export const organizeFilesParameters = Type.Object({
  operations: Type.Array(operation, { description: "Batch. Browse/search first so paths exist; validation fails on missing sourcePath." }),
});

export type OrganizeFilesArguments = Static<typeof organizeFilesParameters>;
