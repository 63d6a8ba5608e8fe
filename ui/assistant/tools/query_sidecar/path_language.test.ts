import { describe, expect, it } from "vitest";

import { evaluatePath } from "./evaluate";
import { parseLiteral } from "./literals";
import { parseFieldPath } from "./path_language";
import { NOTHING } from "./pipe_functions";

describe("field path errors", () => {
  it.each([
    [42, "path must be a string"],
    ["   ", "path is empty"],
    ["| length", "path is empty before pipe"],
    ["a || length", "empty pipe segment"],
    ["a | length |", "empty pipe segment"],
    ["a | size", "unknown pipe function: size"],
    ["a | constructor", "unknown pipe function: constructor"],
    [".a", "unexpected '.' at position 0"],
    ["a..b", "unexpected '.' at position 2"],
    ["  a.b..c  ", "unexpected '.' at position 4"],
    ["a.", "path ends with a trailing '.'"],
    ["a. | length", "path ends with a trailing '.'"],
    ["a[0", "unbalanced '[' at position 1"],
    ["a.b[? c == 'x]", "unbalanced '[' at position 3"],
    ["a-b", "unexpected character '-' at position 1"],
    ["a.1", "unexpected character '1' at position 2"],
    ["a b", "unexpected character 'b' at position 2"],
    ["a]", "unexpected character ']' at position 1"],
    ["a[ ]", "empty bracket expression '[]'"],
    ["a[?  ]", "empty predicate '[?]'"],
    ["a[x]", "invalid bracket expression: [x]"],
    ["a[1.5]", "invalid bracket expression: [1.5]"],
    ["a[? == 1]", "predicate is missing a left-hand path"],
    ["a[? b >= ]", "predicate is missing a right-hand literal"],
    ["a[? b == 'x' y]", "unexpected text after string literal: y"],
    ["a[? b in [1,,2]]", "empty literal"],
    ["a[? b == 1x]", "invalid number literal: 1x"],
    ["a[? b == -]", "invalid number literal: -"],
    ["a[? b == maybe]", "invalid literal: maybe"],
    ["a[? b == [1] 2]", "invalid literal: [1] 2"],
    ["a[? b..c]", "unexpected '.' at position 2"],
  ])("%j: %s", (path, message) => {
    expect(() => parseFieldPath(path)).toThrow(message);
  });

  it.each([
    ["'abc", "unterminated string literal starting at position 0"],
    ['"a\\"', "unterminated string literal starting at position 0"],
    ["[1, 2", "unterminated array literal: [1, 2"],
  ])("the literal %j: %s", (literal, message) => {
    expect(() => parseLiteral(literal)).toThrow(message);
  });
});

describe("literals", () => {
  it.each([
    ["12", 12],
    ["-1.5e2", -150],
    ["+.5", 0.5],
    ["'it\\'s'", "it's"],
    ['"a\\nb\\tc\\rd\\q"', "a\nb\tc\rdq"],
    ["true", true],
    ["false", false],
    ["null", null],
    ["[1, 'two', [null], []]", [1, "two", [null], []]],
    [" [ ] ", []],
  ])("%j reads as %j", (text, value) => {
    expect(parseLiteral(text)).toEqual(value);
  });
});

describe("field path evaluation", () => {
  const data = {
    vendor_name: "Acme",
    total: 120,
    items: [
      { sku: "a", qty: 2, price: 5 },
      { sku: "b", qty: 0, price: 7.5 },
      { sku: "c", qty: 1, price: "n/a", note: null },
    ],
    tags: ["x", "y", "x", { k: 1 }, { k: 1 }],
    mixed: [3, "b", 1, null, "a", true, [2], { z: 1 }],
    nested: { k1: 1, k2: 2 },
    $weird_name1: "ok",
    empty: [],
    deep: [[{ v: 1 }, { v: 2 }], [{ v: 3 }]],
  };
  it.each<[string, unknown]>([
    ["vendor_name", "Acme"],
    ["$weird_name1", "ok"],
    ["items[0].sku", "a"],
    ["items[-1].sku", "c"],
    ["items[ 1 ] . qty", 0],
    ["items[3]", NOTHING],
    ["items[-4]", NOTHING],
    ["items[*].sku", ["a", "b", "c"]],
    ["items[*].note", [null]],
    ["empty[*]", []],
    ["deep[*][0].v", [1, 3]],
    ["items[? qty].sku", ["a", "c"]],
    ["items[? qty > 0].sku", ["a", "c"]],
    ["items[? price >= 7.5].sku", ["b"]],
    ["items[? price < 7.5].sku", ["a"]],
    ["items[? sku > 'a']", []],
    ["items[? sku == 'b'].qty", [0]],
    ["items[? sku != \"b\"].sku", ["a", "c"]],
    ["items[? sku in ['a', \"c\"]].sku", ["a", "c"]],
    ["items[? sku ~ 'B'].sku", ["b"]],
    ["items[? note == null].sku", ["a", "b", "c"]],
    ["items[? qty == 2 ].price", [5]],
    ["items[*].price | sum", 12.5],
    ["items[*].price | min", 5],
    ["items[*].price | max", 7.5],
    ["items[*].price | avg", 6.25],
    ["items | length", 3],
    ["vendor_name | count", 4],
    ["nested | count", 2],
    ["total | length", 0],
    ["total | sum", 0],
    ["tags | unique", ["x", "y", { k: 1 }]],
    ["mixed | sort", [null, true, 1, 3, "a", "b", [2], { z: 1 }]],
    ["items[*].sku | sort | reverse", ["c", "b", "a"]],
    ["nested | keys", ["k1", "k2"]],
    ["nested | values", [1, 2]],
    ["empty | first", NOTHING],
    ["empty | max", NOTHING],
    ["tags | first", "x"],
    ["missing | length", NOTHING],
    ["vendor_name.first", NOTHING],
    ["vendor_name | reverse", NOTHING],
    ["nested[0]", NOTHING],
    ["items.sku", NOTHING],
  ])("%s", (path, value) => {
    expect(evaluatePath(parseFieldPath(path), data)).toEqual(value);
  });
});
