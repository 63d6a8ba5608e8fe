import { describe, expect, it } from "vitest";

import { displayPath, meaningfulComponents, pathKindOf, relativePath, shortenText } from "./display_path";

describe("displayPath", () => {
  it.each([
    ["C:\\Users\\user1\\Documents\\Clients\\Smith\\2024", {}, ".../Smith/2024"],
    ["C:\\Users\\user1\\Documents\\Clients", {}, "Clients"],
    ["/home/ana/Library/Documents/a/b/c.pdf", { maxSegments: 3 }, "a/b/c.pdf"],
    ["/home/ana/Library/z/a/b/c.pdf", { maxSegments: 3 }, ".../a/b/c.pdf"],
    ["/tmp/x.pdf", {}, "x.pdf"],
    ["/Users/ana", {}, "/Users/ana"],
    ["C:\\Users\\user1\\Clients\\a.pdf", { noPrefixFiltering: true }, ".../Clients/a.pdf"],
    ["C:\\Clients\\Smith\\a.pdf", { mode: "filename" as const }, "a.pdf"],
    ["C:\\A\\B\\c.pdf", { mode: "relative" as const, relativeTo: "C:/A" }, "B/c.pdf"],
    ["C:\\A\\B\\c.pdf", { mode: "relative" as const }, "C:\\A\\B\\c.pdf"],
  ])("%s with %j shows %s", (path, options, shown) => expect(displayPath(path, options)).toBe(shown));

  it("compact keeps a path within the limit as it is and cuts a long file name around its middle", () => {
    expect(displayPath("C:\\a\\b.pdf", { mode: "compact" })).toBe("C:/a/b.pdf");
    const name = "abcdefghijklmnopqrstuvwxyz1234";
    expect(name).toHaveLength(30);
    expect(displayPath(`/srv/clients/${name}`, { mode: "compact", maxLength: 20 })).toBe(`${name.slice(0, 6)}...${name.slice(-11)}`);
  });

  it("compact shows the first and last meaningful components, or a long last name alone", () => {
    expect(displayPath("C:\\Users\\ana\\Documents\\Clients\\Smith\\2024\\Taxes\\w2.pdf", { mode: "compact", maxLength: 30 })).toBe(
      "Clients/.../w2.pdf",
    );
    expect(
      displayPath("/srv/clients/some-folder/deeper/a-rather-long-name.pdf", { mode: "compact", maxLength: 30 }),
    ).toBe("a-rather-long-name.pdf");
    expect(displayPath("/srv/clients/some-folder/deeper/and-deeper/final.pdf", { mode: "compact", maxLength: 30 })).toBe(
      "srv/.../final.pdf",
    );
  });
});

describe("path helpers", () => {
  it.each([
    ["C:\\A\\B\\c.pdf", "C:/A", "B/c.pdf"],
    ["C:\\A", "C:\\A\\", "."],
    ["C:\\AB\\c.pdf", "C:\\A", "C:/AB/c.pdf"],
    ["", "C:\\A", ""],
    ["C:\\A\\c.pdf", "", "C:\\A\\c.pdf"],
  ])("relativePath(%s, %s) is %s", (path, folder, relative) => expect(relativePath(path, folder)).toBe(relative));

  it("takes an explicit kind, else a trailing separator as a folder", () => {
    expect([pathKindOf("C:\\a\\"), pathKindOf("/a/"), pathKindOf("/a/b.pdf"), pathKindOf("/a/", "file")]).toEqual([
      "directory",
      "directory",
      "file",
      "file",
    ]);
  });

  it("drops drive, user folder and system folders from the meaningful components", () => {
    expect(meaningfulComponents("C:\\Users\\ana\\AppData\\Documents\\x\\y.pdf")).toEqual(["x", "y.pdf"]);
    expect(meaningfulComponents("/private/var/x")).toEqual(["var", "x"]);
    expect(meaningfulComponents("/home")).toEqual([]);
  });

  it.each([
    ["short", 10, "short"],
    ["abcdefghijkl", 8, "abcdefgh"],
    ["abcdefghijklmnop", 10, "ab...lmnop"],
  ])("shortenText(%s, %i) is %s", (text, limit, short) => {
    expect(shortenText(text, limit)).toBe(short);
    expect(short.length).toBeLessThanOrEqual(limit);
  });
});
