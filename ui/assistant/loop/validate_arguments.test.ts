import { Type, type TSchema } from "@sinclair/typebox";
import { describe, expect, it } from "vitest";

import type { AgentTool } from "../messages";
import { checkToolArguments, codeGenerationAllowed, createAjvValidator, interpretedCheck, validationFailureText } from "./validate_arguments";

const validator = createAjvValidator();

const schema = Type.Object({
  fileId: Type.String(),
  offset: Type.Optional(Type.Number()),
  whole: Type.Optional(Type.Boolean()),
  fields: Type.Optional(Type.Array(Type.String(), { maxItems: 2 })),
  mode: Type.Optional(Type.Union([Type.Literal("move"), Type.Literal("rename")])),
});

const ENGINES = [
  { engine: "ajv", check: validator },
  { engine: "TypeBox's interpreter", check: createAjvValidator(undefined, () => false) },
];

describe.each(ENGINES)("lenient conversion of tool arguments by $engine", ({ check }) => {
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
    expect(check(schema, args)).toEqual({ ok: true, value });
    expect(args).toEqual(before);
  });
});

describe("problems of arguments that do not fit", () => {
  it.each<{ name: string; args: unknown; problems: { path: string; message: string }[] }>([
    { name: "a missing required field", args: {}, problems: [{ path: "fileId", message: "must have required property 'fileId'" }] },
    { name: "the whole object of the wrong type", args: "text", problems: [{ path: "root", message: "must be object" }] },
    { name: "a text that is no number", args: { fileId: "f", offset: "three" }, problems: [{ path: "offset", message: "must be number" }] },
    { name: "a nested item", args: { fileId: "f", fields: ["a", {}] }, problems: [{ path: "fields.1", message: "must be string" }] },
    { name: "too many items", args: { fileId: "f", fields: ["a", "b", "c"] }, problems: [{ path: "fields", message: "must NOT have more than 2 items" }] },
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
        "  - fileId: must have required property 'fileId'\n" +
        "  - offset: must be number\n\nReceived arguments:\n" +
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
  it("is not this test process", () => {
    expect(codeGenerationAllowed()).toBe(true);
  });

  const noEval = () =>
    createAjvValidator({
      compile: () => {
        throw new EvalError("Refused to evaluate a string as JavaScript because 'unsafe-eval' is not an allowed source");
      },
    } as never);

  it("checks with TypeBox's interpreter instead", () => {
    const check = noEval();
    expect(check(schema, { fileId: "f", offset: "3" })).toEqual({ ok: true, value: { fileId: "f", offset: 3 } });
    const bad = check(schema, { offset: 1 });
    expect(bad.ok).toBe(false);
    if (!bad.ok) expect(bad.problems.map((p) => p.path)).toContain("fileId");
  });

  it("finds the same problems by path as ajv on the common cases", () => {
    const cases: [TSchema, unknown][] = [
      [schema, { fileId: "f", offset: "three" }],
      [schema, { fileId: "f", fields: ["a", {}] }],
      [schema, { fileId: "f", fields: ["a", "b", "c"] }],
      [schema, { fileId: "f", mode: "copy" }],
      [schema, "text"],
      [schema, {}],
    ];
    for (const [s, args] of cases) {
      const a = validator(s, args);
      const b = interpretedCheck(s, structuredClone(args));
      expect(b.ok).toBe(false);
      if (!a.ok && !b.ok) expect(b.problems.map((p) => p.path)).toEqual(expect.arrayContaining(a.problems.map((p) => p.path)));
    }
  });

  it("does not ask ajv to compile at all when the page may not generate code", () => {
    const check = createAjvValidator({ compile: () => { throw new Error("compile must not be called"); } } as never, () => false);
    expect(check(schema, { fileId: 7 })).toEqual({ ok: true, value: { fileId: "7" } });
  });

  it("reports a missing property once, by its name", () => {
    const check = interpretedCheck(schema, { offset: 1 });
    expect(check).toEqual({ ok: false, problems: [{ path: "fileId", message: "Expected required property" }] });
  });

  it("still throws a schema that cannot compile for another reason", () => {
    const broken = createAjvValidator({ compile: () => { throw new Error("schema is invalid"); } } as never);
    expect(() => broken(schema, {})).toThrow("schema is invalid");
  });
});
