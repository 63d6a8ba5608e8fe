import { Type } from "@sinclair/typebox";
import { afterEach, describe, expect, it, vi } from "vitest";

import type { AgentTool } from "../messages";
import { checkArguments, checkToolArguments, validationFailureText } from "./validate_arguments";

const validator = checkArguments;

const schema = Type.Object({
  fileId: Type.String(),
  offset: Type.Optional(Type.Number()),
  whole: Type.Optional(Type.Boolean()),
  fields: Type.Optional(Type.Array(Type.String(), { maxItems: 2 })),
  mode: Type.Optional(Type.Union([Type.Literal("move"), Type.Literal("rename")])),
});

describe("lenient conversion of tool arguments", () => {
  it.each<{ name: string; args: unknown; value: unknown }>([
    { name: "a numeric text becomes a number", args: { fileId: "f", offset: "3" }, value: { fileId: "f", offset: 3 } },
    { name: "true and false texts become booleans", args: { fileId: "f", whole: "false" }, value: { fileId: "f", whole: false } },
    { name: "1 and 0 become booleans", args: { fileId: "f", whole: 1 }, value: { fileId: "f", whole: true } },
    { name: "a number becomes a text", args: { fileId: 42 }, value: { fileId: "42" } },
    { name: "a boolean becomes a text", args: { fileId: true }, value: { fileId: "true" } },
    { name: "null becomes 0", args: { fileId: "f", offset: null }, value: { fileId: "f", offset: 0 } },
    { name: "null becomes false", args: { fileId: "f", whole: null }, value: { fileId: "f", whole: false } },
    { name: "null becomes the empty text", args: { fileId: null }, value: { fileId: "" } },
    { name: "array items are converted", args: { fileId: "f", fields: [1, "a"] }, value: { fileId: "f", fields: ["1", "a"] } },
  ])("$name", ({ args, value }) => {
    const before = structuredClone(args);
    expect(validator(schema, args)).toEqual({ ok: true, value });
    expect(args).toEqual(before);
  });
});

describe("problems of arguments that do not fit", () => {
  it.each<{ name: string; args: unknown; problems: { path: string; message: string }[] }>([
    { name: "a missing required field", args: {}, problems: [{ path: "fileId", message: "Expected required property" }] },
    { name: "the whole object of the wrong type", args: "text", problems: [{ path: "root", message: "Expected object" }] },
    { name: "a text that is no number", args: { fileId: "f", offset: "three" }, problems: [{ path: "offset", message: "Expected number" }] },
    { name: "a nested item", args: { fileId: "f", fields: ["a", {}] }, problems: [{ path: "fields.1", message: "Expected string" }] },
    { name: "too many items", args: { fileId: "f", fields: ["a", "b", "c"] }, problems: [{ path: "fields", message: "Expected array length to be less or equal to 2" }] },
  ])("$name", ({ args, problems }) => {
    const check = validator(schema, args);
    expect(check.ok).toBe(false);
    if (!check.ok) expect(check.problems).toEqual(expect.arrayContaining(problems));
  });
});

describe("the validation failure text", () => {
  const tool: AgentTool = { name: "read_file_content", label: "Read", description: "", parameters: schema, execute: async () => ({ content: [], details: {} }) };

  it("lists every problem and the arguments as received", () => {
    const check = checkToolArguments(tool, { offset: "x" }, validator);
    expect(check).toEqual({
      ok: false,
      text:
        'Validation failed for tool "read_file_content":\n' +
        "  - fileId: Expected required property\n" +
        "  - offset: Expected number\n\nReceived arguments:\n" +
        '{\n  "offset": "x"\n}',
    });
  });

  it("says so when no problem is listed", () => {
    expect(validationFailureText("t", [], { a: 1 })).toBe(
      'Validation failed for tool "t":\nUnknown validation error\n\nReceived arguments:\n{\n  "a": 1\n}',
    );
  });
});

describe("a page whose security policy forbids generated code", () => {
  afterEach(() => vi.unstubAllGlobals());

  it("checks arguments all the same, generating none", () => {
    const refuse = () => {
      throw new EvalError("Refused to evaluate a string as JavaScript because 'unsafe-eval' is not an allowed source");
    };
    vi.stubGlobal("Function", refuse);
    vi.stubGlobal("eval", refuse);
    expect(validator(schema, { fileId: "f", offset: "3" })).toEqual({ ok: true, value: { fileId: "f", offset: 3 } });
    const bad = validator(schema, { offset: 1 });
    expect(bad.ok).toBe(false);
  });

  it("reports a missing property once, by its name", () => {
    expect(validator(schema, { offset: 1 })).toEqual({ ok: false, problems: [{ path: "fileId", message: "Expected required property" }] });
  });
});
