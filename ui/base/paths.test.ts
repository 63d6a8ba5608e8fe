import { describe, expect, it } from "vitest";

import { baseName, deepestSharedFolder, isUnder, joinUnder, parentFolder, textRelativeTo, withoutTrailingSeparators } from "./paths";

// Each row is one path through every helper; the trailing separators and "\" rows are the ones the page's
// earlier copies answered differently from one another.
describe("the path rules", () => {
  it.each([
    // path, baseName, parentFolder, withoutTrailingSeparators
    ["/home/jane/Clients/Smith", "Smith", "/home/jane/Clients", "/home/jane/Clients/Smith"],
    ["/home/jane/Clients/Smith/", "Smith", "/home/jane/Clients", "/home/jane/Clients/Smith"],
    ["/home/jane/Clients/Smith//", "Smith", "/home/jane/Clients", "/home/jane/Clients/Smith"],
    ["/a/b/", "b", "/a", "/a/b"],
    ["/a/b//", "b", "/a", "/a/b"],
    ["/a//b", "b", "/a", "/a//b"],
    ["/b", "b", "/", "/b"],
    ["/b/", "b", "/", "/b"],
    ["/", "", "", "/"],
    ["//", "", "", "/"],
    ["", "", "", ""],
    ["b.pdf", "b.pdf", "", "b.pdf"],
    ["a/b.pdf", "b.pdf", "a", "a/b.pdf"],
    ["a\\b.pdf", "a\\b.pdf", "", "a\\b.pdf"],
    ["/home/jane/Invoice\\2024.pdf", "Invoice\\2024.pdf", "/home/jane", "/home/jane/Invoice\\2024.pdf"],
    ["/home/jane/Smith\\", "Smith\\", "/home/jane", "/home/jane/Smith\\"],
  ])("%j: name %j, folder %j, trimmed %j", (path, name, folder, trimmed) => {
    expect(baseName(path)).toBe(name);
    expect(parentFolder(path)).toBe(folder);
    expect(withoutTrailingSeparators(path)).toBe(trimmed);
  });

  it.each([
    ["/a", "b.pdf", "/a/b.pdf"],
    ["/a/", "b.pdf", "/a/b.pdf"],
    ["/a//", "b.pdf", "/a/b.pdf"],
    ["/", "b.pdf", "/b.pdf"],
    ["/a", "/b.pdf", "/a/b.pdf"],
    ["", "b.pdf", "b.pdf"],
    ["a", "b.pdf", "a/b.pdf"],
    ["/a\\", "b.pdf", "/a\\/b.pdf"],
  ])("joinUnder(%j, %j) is %j", (folder, name, joined) => expect(joinUnder(folder, name)).toBe(joined));

  it.each([
    ["/a/b/c.pdf", "/a/b", true],
    ["/a/b/c.pdf", "/a/b/", true],
    ["/a/b", "/a/b", true],
    ["/a/b/", "/a/b", true],
    ["/a/bc", "/a/b", false],
    ["/a", "/a/b", false],
    ["/a/b", "/", true],
    ["/", "/", true],
    ["/a\\b", "/a", false],
    ["/a\\b", "/a\\", false],
    ["", "/a", false],
    ["/a", "", false],
  ])("isUnder(%j, %j) is %s", (path, folder, under) => expect(isUnder(path, folder)).toBe(under));

  it.each<[string[], string | undefined]>([
    [["/a/b/c", "/a/b/d"], "/a/b"],
    [["/a/b", "/a/b/c/d"], "/a/b"],
    [["/a/b/c/d", "/a/b"], "/a/b"],
    [["/a/b/", "/a/b//c"], "/a/b"],
    [["/a//b/c", "/a/b/d"], "/a/b"],
    [["a/b/c", "a/b"], "a/b"],
    [["//s/x", "//s/y"], "//s"],
    [["//s/x", "/s/y"], "/s"],
    [["/s/x", "s/y"], "s"],
    [["/a/bc/x", "/a/b/x"], "/a"],
    [["/a/b/x", "/a/bc/x"], "/a"],
    [["/a/b", "/a/b", "/a/b/c", "/a/x"], "/a"],
    [["/a\\b/c", "/a\\b/d"], "/a\\b"],
    [["/a\\b/c", "/a/b/c"], undefined],
    [["/a", "/b"], undefined],
    [["/a/b", "/a/b", "/c"], undefined],
    [["/", "/a"], undefined],
    [[""], undefined],
    [["/a/b/c"], "/a/b/c"],
    [[], undefined],
  ])("deepestSharedFolder(%j) is %j", (paths, folder) => expect(deepestSharedFolder(paths)).toBe(folder));

  it("keeps a name's own folder: a path is its folder joined with its name", () => {
    for (const path of ["/a/b.pdf", "/b.pdf", "a/b.pdf", "/home/jane/Invoice\\2024.pdf"]) {
      expect(joinUnder(parentFolder(path), baseName(path))).toBe(path);
    }
  });
});

describe("a native message's paths relative to the added folder", () => {
  it.each([
    ["Failed to move /c/Smith/lease.pdf to trash: Operation not permitted", "/c/Smith", "Failed to move lease.pdf to trash: Operation not permitted"],
    ["Failed to move /c/Smith/lease.pdf to trash", "/c/Smith/", "Failed to move lease.pdf to trash"],
    ["/c/Smith/a.pdf exists", "/c/Smith", "a.pdf exists"],
    ["'/c/Smith/2024/a.pdf' -> '/c/Smith/b.pdf'", "/c/Smith", "'2024/a.pdf' -> 'b.pdf'"],
    ["Path outside granted access: /c/Other/a.pdf", "/c/Smith", "Path outside granted access: /c/Other/a.pdf"],
    ["open /c/Smithers/a.pdf", "/c/Smith", "open /c/Smithers/a.pdf"],
    ["open /x/c/Smith/a.pdf", "/c/Smith", "open /x/c/Smith/a.pdf"],
    ["open /c/Smith/a.pdf", "", "open /c/Smith/a.pdf"],
    ["open /c/a.pdf", "/", "open /c/a.pdf"],
    ["Operation not permitted", "/c/Smith", "Operation not permitted"],
  ])("%j under %j reads %j", (text, folder, shown) => {
    expect(textRelativeTo(text, folder)).toBe(shown);
  });
});
