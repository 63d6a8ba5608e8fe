// What the model is told about the PDF edit tool: its parameters, one shape per operation, and how to
// use it.

import { Type, type Static } from "@sinclair/typebox";

import type { Assert, Equal } from "../../../base/type_checks";
import type { PdfEditOperation } from "../../../bridge/contracts";

const path = (description?: string) => Type.String(description !== undefined ? { description } : {});

const rotatePages = Type.Object({
  operationType: Type.Literal("rotatePages"),
  sourcePath: path(),
  pageNumbers: Type.Array(Type.Number(), { description: "1-based indices to rotate." }),
  rotationDegrees: Type.Number({ description: "90, 180, or 270 (adds to existing rotation)." }),
  outputPath: path(),
});

const autoRotatePages = Type.Object({
  operationType: Type.Literal("autoRotatePages"),
  sourcePath: path(),
  pageOrientations: Type.Array(
    Type.Object({
      pageNumber: Type.Number({ description: "1-based; must match sidecar pages[] order." }),
      originalOrientationAngle: Type.Number({ description: "0|90|180|270 from pages[].original_orientation_angle." }),
    }),
    { description: "From query_sidecar _raw.parsedJson.metadata.pages; duplicate pageNumber invalid; omitted pages = 0°." },
  ),
  outputPath: path(),
});

const deletePages = Type.Object({
  operationType: Type.Literal("deletePages"),
  sourcePath: path(),
  excludePageNumbers: Type.Array(Type.Number(), { description: "1-based pages to drop; rest → output." }),
  outputPath: path(),
});

const reorderPages = Type.Object({
  operationType: Type.Literal("reorderPages"),
  sourcePath: path(),
  newOrder: Type.Array(Type.Number(), { description: "Permutation of 1..pageCount." }),
  outputPath: path(),
});

const merge = Type.Object({
  operationType: Type.Literal("merge"),
  sourcePaths: Type.Array(Type.String(), { description: "PDFs in merge order." }),
  outputPath: path(),
});

const split = Type.Object({
  operationType: Type.Literal("split"),
  sourcePath: path(),
  segments: Type.Array(
    Type.Object({
      startPage: Type.Number({ description: "Range start (1-based, inclusive); ≤ endPage and page count." }),
      endPage: Type.Number({ description: "Range end (1-based, inclusive)." }),
      outputPath: path(),
    }),
    { minItems: 1, description: "One range per output file; 1-based pages within 1..pageCount." },
  ),
});

/** One operation of the batch: the shape the model is told and the native side receives. */
export const editPdfOperation = Type.Union([rotatePages, autoRotatePages, deletePages, reorderPages, merge, split], {
  description: "One non-destructive op; paths: see tool description.",
});

export const editPdfParameters = Type.Object({
  operations: Type.Array(editPdfOperation, { description: "Ordered batch; each op writes new file(s)." }),
});

export type EditPdfArguments = Static<typeof editPdfParameters>;

// The bridge writes the same shape as a plain union, since it comes before the assistant; a change to
// either one without the other fails the type check here.
export type OperationShapesAgree = Assert<Equal<Static<typeof editPdfOperation>, PdfEditOperation>>;

export const EDIT_PDF_TOOL = "edit_pdf";
export const EDIT_PDF_LABEL = "Edit PDFs";

export const EDIT_PDF_DESCRIPTION =
  "Propose page-level edits of PDFs in the file bank: rotatePages, autoRotatePages, deletePages, reorderPages, merge and split. " +
  "Every operation writes new files and never edits its sources. After a successful run each source (the source, or every merge source) " +
  "is shelved: renamed in place with the prefix zz_ (idempotent; collisions get a suffix with the organization's delimiter); outputs are never shelved. " +
  "Do not propose renaming the sources yourself, and give outputs a stem that differs from their sources. " +
  "Operations run in array order, so put producers before the operations that read their outputs. " +
  "Paths are real paths taken from query_sidecar _filePath or search_files items[].path, or root-relative with forward slashes; never URLs, invented paths or backslashes. " +
  'First make one query_sidecar call with the fields "_raw.parsedJson.metadata.pages" and "_raw.metadata.page_analysis"; judge blank or letterhead pages from the page analysis. ' +
  "User approves in chat before any file is created.";
