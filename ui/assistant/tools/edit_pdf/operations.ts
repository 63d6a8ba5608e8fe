// The page's view of a batch of PDF operations: the paths they read and write, their resolution against
// the picked root, and the order in which an accepted part of the batch must run.

import type { PdfEditOperation } from "../../../bridge/contracts";
import { resolveAgainstRoot } from "../../../file-bank/picked_root";

export type OperationType = PdfEditOperation["operationType"];

/** An operation as the model may have written it: every field possibly missing or of the wrong kind. */
export type LooseOperation = Record<string, unknown>;

const text = (value: unknown): string | undefined => (typeof value === "string" ? value : undefined);
const list = (value: unknown): unknown[] => (Array.isArray(value) ? value : []);
const record = (value: unknown): Record<string, unknown> =>
  typeof value === "object" && value !== null && !Array.isArray(value) ? (value as Record<string, unknown>) : {};

/** The paths an operation reads. */
export function sourcesOf(op: LooseOperation): string[] {
  if (op["operationType"] === "merge") return list(op["sourcePaths"]).flatMap((p) => (typeof p === "string" ? [p] : []));
  const source = text(op["sourcePath"]);
  return source === undefined ? [] : [source];
}

/** The paths an operation writes. */
export function outputsOf(op: LooseOperation): string[] {
  if (op["operationType"] === "split") {
    return list(op["segments"]).flatMap((segment) => {
      const output = text(record(segment)["outputPath"]);
      return output === undefined ? [] : [output];
    });
  }
  const output = text(op["outputPath"]);
  return output === undefined ? [] : [output];
}

/** Every path of a batch, sources first within each operation, for the picked-root inference. */
export function pathsOf(operations: readonly LooseOperation[]): string[] {
  return operations.flatMap((op) => [...sourcesOf(op), ...outputsOf(op)]);
}

export class InvalidPathError extends Error {
  constructor(field: string) {
    super(`Invalid or empty path for ${field}.`);
    this.name = "InvalidPathError";
  }
}

const numbers = (value: unknown): number[] => list(value).map((n) => Number(n));

/**
 * The operations with every path resolved against the root and every number a number. A blank path
 * throws, naming its place in the operation (for example "merge.sourcePaths[1]").
 */
export function resolveOperations(root: string, operations: readonly LooseOperation[]): PdfEditOperation[] {
  return operations.map((op) => {
    const type = String(op["operationType"]) as OperationType;
    const path = (value: unknown, field: string): string => {
      const resolved = resolveAgainstRoot(root, text(value));
      if (resolved === undefined) throw new InvalidPathError(`${type}.${field}`);
      return resolved;
    };
    switch (type) {
      case "rotatePages":
        return {
          operationType: type,
          sourcePath: path(op["sourcePath"], "sourcePath"),
          pageNumbers: numbers(op["pageNumbers"]),
          rotationDegrees: Number(op["rotationDegrees"]),
          outputPath: path(op["outputPath"], "outputPath"),
        };
      case "autoRotatePages":
        return {
          operationType: type,
          sourcePath: path(op["sourcePath"], "sourcePath"),
          pageOrientations: list(op["pageOrientations"]).map((entry) => ({
            pageNumber: Number(record(entry)["pageNumber"]),
            originalOrientationAngle: Number(record(entry)["originalOrientationAngle"]),
          })),
          outputPath: path(op["outputPath"], "outputPath"),
        };
      case "deletePages":
        return {
          operationType: type,
          sourcePath: path(op["sourcePath"], "sourcePath"),
          excludePageNumbers: numbers(op["excludePageNumbers"]),
          outputPath: path(op["outputPath"], "outputPath"),
        };
      case "reorderPages":
        return {
          operationType: type,
          sourcePath: path(op["sourcePath"], "sourcePath"),
          newOrder: numbers(op["newOrder"]),
          outputPath: path(op["outputPath"], "outputPath"),
        };
      case "merge":
        return {
          operationType: type,
          sourcePaths: list(op["sourcePaths"]).map((source, i) => path(source, `sourcePaths[${i}]`)),
          outputPath: path(op["outputPath"], "outputPath"),
        };
      case "split":
        return {
          operationType: type,
          sourcePath: path(op["sourcePath"], "sourcePath"),
          segments: list(op["segments"]).map((segment, i) => ({
            startPage: Number(record(segment)["startPage"]),
            endPage: Number(record(segment)["endPage"]),
            outputPath: path(record(segment)["outputPath"], `segments[${i}].outputPath`),
          })),
        };
      default:
        throw new Error(`Unknown PDF operation type: ${String(op["operationType"])}`);
    }
  });
}

/** Paths compare trimmed, with "\" read as "/". */
const pathKey = (path: string) => path.trim().replaceAll("\\", "/");

/**
 * The positions to execute for the accepted ones: the accepted operations and, transitively, every
 * operation that produces one of their inputs, ordered so that each runs after the listed operations
 * that produce its inputs, the lowest position first among those that are ready. A cycle falls back to
 * ascending positions.
 */
export function executionOrder(operations: readonly LooseOperation[], accepted: readonly number[]): number[] {
  const producersOf = (index: number): number[] => {
    const inputs = new Set(sourcesOf(operations[index]!).map(pathKey));
    const producers: number[] = [];
    operations.forEach((op, other) => {
      if (other !== index && outputsOf(op).some((output) => inputs.has(pathKey(output)))) producers.push(other);
    });
    return producers;
  };

  const listed = new Set(accepted.filter((i) => Number.isInteger(i) && i >= 0 && i < operations.length));
  const queue = [...listed];
  while (queue.length > 0) {
    for (const producer of producersOf(queue.pop()!)) {
      if (!listed.has(producer)) {
        listed.add(producer);
        queue.push(producer);
      }
    }
  }

  const positions = [...listed].sort((a, b) => a - b);
  const waitingOn = new Map(positions.map((i) => [i, new Set(producersOf(i).filter((p) => listed.has(p)))]));
  const ordered: number[] = [];
  while (ordered.length < positions.length) {
    const ready = positions.find((i) => !ordered.includes(i) && [...waitingOn.get(i)!].every((p) => ordered.includes(p)));
    if (ready === undefined) return positions;
    ordered.push(ready);
  }
  return ordered;
}
