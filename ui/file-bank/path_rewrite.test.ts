import { describe, expect, it } from "vitest";

import { rewritePath } from "./path_rewrite";

describe("rewritePath", () => {
  const moveA = [{ oldPath: "C:\\a", newPath: "D:\\b" }];
  it.each([
    ["a file inside the moved folder", "C:\\a\\x.pdf", moveA, "D:\\b\\x.pdf"],
    ["a folder whose name only starts like it", "C:\\ab\\x.pdf", moveA, "C:\\ab\\x.pdf"],
    ["the moved folder itself", "C:\\a", moveA, "D:\\b"],
    ["the moved folder with a trailing separator", "C:\\a\\", moveA, "D:\\b"],
    ["an old path given with trailing separators", "C:\\a\\x.pdf", [{ oldPath: "C:\\a\\/", newPath: "D:\\b\\" }], "D:\\b\\x.pdf"],
    ["forward slashes", "/home/u/a/x.pdf", [{ oldPath: "/home/u/a", newPath: "/home/u/b" }], "/home/u/b/x.pdf"],
    ["either separator after the old path", "C:\\a/x.pdf", moveA, "D:\\b/x.pdf"],
    [
      "the longest old path wins",
      "C:\\a\\s\\y.pdf",
      [
        { oldPath: "C:\\a", newPath: "E:" },
        { oldPath: "C:\\a\\s", newPath: "F:" },
      ],
      "F:\\y.pdf",
    ],
    [
      "the first of two equally long old paths wins",
      "/a/x",
      [
        { oldPath: "/a", newPath: "/first" },
        { oldPath: "/a/", newPath: "/second" },
      ],
      "/first/x",
    ],
    ["no update applies", "/c/x", [{ oldPath: "/a", newPath: "/b" }], "/c/x"],
    ["an empty old path never applies", "/a/x", [{ oldPath: "/", newPath: "/b" }], "/a/x"],
    ["an empty new path never applies", "/a/x", [{ oldPath: "/a", newPath: "\\" }], "/a/x"],
    ["an empty path stays", "", moveA, ""],
    ["no updates", "/a/x", [], "/a/x"],
  ])("%s", (_name, path, updates, expected) => {
    expect(rewritePath(path, updates)).toBe(expected);
  });
});
