import { describe, expect, it } from "vitest";

import type { FileBankEntry, FileBankState } from "./state";
import { deepestCommonFolder, inferPickedRoot, resolveAgainstRoot } from "./picked_root";

function folder(localPath: string, ...files: string[]): FileBankEntry {
  return {
    localPath,
    status: "completed",
    files: files.map((path) => ({ localPath: path, hasSidecar: false, status: "completed", fileId: `id-${path}` })),
  };
}

/** A picked file: an entry whose only file is the entry itself. */
function file(localPath: string, status: "pending" | "completed" = "completed"): FileBankEntry {
  const row = status === "pending" ? { localPath, hasSidecar: false, status } : { localPath, hasSidecar: false, status, fileId: `id-${localPath}` };
  return { localPath, status: status === "pending" ? "processing" : "completed", files: [row] };
}

function bank(...entries: FileBankEntry[]): FileBankState {
  return { entries, isProcessing: false };
}

describe("the picked root of a batch", () => {
  it.each<{ name: string; state: FileBankState | undefined; paths: (string | undefined)[]; root: string | undefined }>([
    { name: "one picked folder gives that folder", state: bank(folder("/home/ana/Clients/", "/home/ana/Clients/a.pdf")), paths: [], root: "/home/ana/Clients" },
    { name: "one picked folder keeps its own separators", state: bank(folder("C:\\Clients\\Acme\\")), paths: [], root: "C:\\Clients\\Acme" },
    { name: "one picked folder wins over the operations' paths", state: bank(folder("/r/A")), paths: ["/x/1.pdf", "/x/2.pdf"], root: "/r/A" },
    { name: "an empty picked folder still gives itself", state: bank(folder("/r/Empty")), paths: [], root: "/r/Empty" },
    { name: "one picked file gives the folder it lies in", state: bank(file("/home/ana/Clients/scan.pdf")), paths: ["/home/ana/Clients/scan.pdf"], root: "/home/ana/Clients" },
    { name: "one picked file still uploading gives its folder", state: bank(file("/r/in/scan.pdf", "pending")), paths: [], root: "/r/in" },
    { name: "one picked file with a backslash path", state: bank(file("C:\\Clients\\scan.pdf")), paths: [], root: "C:\\Clients" },
    { name: "one picked file at the top of the disk", state: bank(file("/scan.pdf")), paths: [], root: "/" },
    { name: "a folder whose only file is deeper is no file", state: bank(folder("/r/A", "/r/A/x.pdf")), paths: [], root: "/r/A" },
    { name: "two picked files in one folder", state: bank(file("/r/A/x.pdf"), file("/r/A/y.pdf")), paths: [], root: "/r/A" },
    { name: "two folders side by side give their parent", state: bank(folder("C:/A/Docs1"), folder("C:/A/Docs2")), paths: [], root: "C:/A" },
    { name: "folders compare whole components", state: bank(folder("/r/Docs"), folder("/r/Docs2")), paths: [], root: "/r" },
    { name: "a picked file and a folder beside it", state: bank(file("/r/A/x.pdf"), folder("/r/A/B")), paths: [], root: "/r/A" },
    { name: "mixed separators are compared as one", state: bank(folder("/r/A"), folder("\\r\\A\\B")), paths: [], root: "/r/A" },
    { name: "network paths keep their two separators", state: bank(folder("//server/share/A"), folder("//server/share/B")), paths: [], root: "//server/share" },
    { name: "blank entries are dropped", state: bank(folder("  "), folder(" /r/A ")), paths: [], root: "/r/A" },
    { name: "entries with nothing shared leave it to the paths", state: bank(folder("/r/A"), folder("D:/B")), paths: ["/q/1.pdf", "/q/2.pdf"], root: "/q" },
    { name: "no file bank: the paths' deepest common folder", state: undefined, paths: ["/r/A/x.pdf", "/r/A/out/y.pdf"], root: "/r/A" },
    { name: "empty file bank and one distinct path give none", state: bank(), paths: ["/r/A/x.pdf", " /r/A/x.pdf "], root: undefined },
    { name: "blank and missing paths are not counted", state: bank(), paths: ["/r/A/x.pdf", "", undefined, "  "], root: undefined },
    { name: "relative paths with nothing shared give none", state: bank(), paths: ["x.pdf", "y.pdf"], root: undefined },
    { name: "nothing at all gives none", state: bank(), paths: [], root: undefined },
  ])("$name", ({ state, paths, root }) => {
    expect(inferPickedRoot(state, paths)).toBe(root);
  });
});

describe("the deepest common folder", () => {
  it.each<{ paths: string[]; folder: string | undefined }>([
    { paths: ["/a/b/c", "/a/b/d"], folder: "/a/b" },
    { paths: ["/a/b", "/a/b/c/d"], folder: "/a/b" },
    { paths: ["a/b/c", "a/b"], folder: "a/b" },
    { paths: ["//s/x", "/s/y"], folder: "/s" },
    { paths: ["/a", "/b"], folder: undefined },
    { paths: [], folder: undefined },
  ])("of $paths is $folder", ({ paths, folder }) => {
    expect(deepestCommonFolder(paths)).toBe(folder);
  });
});

describe("resolving a path against the picked root", () => {
  it.each<{ root: string; path: string | undefined; resolved: string | undefined }>([
    { root: "/r/A", path: "x.pdf", resolved: "/r/A/x.pdf" },
    { root: "/r/A/", path: "/r/B/x.pdf", resolved: "/r/B/x.pdf" },
    { root: "/r/A//", path: "out/x.pdf", resolved: "/r/A/out/x.pdf" },
    { root: "C:\\Clients", path: "out/x.pdf", resolved: "C:\\Clients\\out/x.pdf" },
    { root: "/r/A", path: "C:/B/x.pdf", resolved: "C:/B/x.pdf" },
    { root: "/r/A", path: "d:\\B\\x.pdf", resolved: "d:\\B\\x.pdf" },
    { root: "/r/A", path: "\\\\server\\x.pdf", resolved: "\\\\server\\x.pdf" },
    { root: "/r/A", path: "  ", resolved: undefined },
    { root: "/r/A", path: undefined, resolved: undefined },
  ])("$path against $root", ({ root, path, resolved }) => {
    expect(resolveAgainstRoot(root, path)).toBe(resolved);
  });
});
