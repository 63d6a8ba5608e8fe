import { describe, expect, it } from "vitest";

import { buildFolderTree, folderCounter, folderKeysOf, holdsMoreThanOwnOperations, type TreeItem, type TreeNode } from "./folder_tree";

type Op = Omit<TreeItem, "id" | "status"> & { status?: TreeItem["status"] };

const items = (ops: Op[]): TreeItem[] => ops.map((op, i) => ({ id: `op-${i}`, status: "pending", ...op }));

/** The tree as indented text: folders with their own operations and counts, files with their row id. */
function outline(nodes: ReadonlyArray<TreeNode>, depth = 0): string[] {
  return nodes.flatMap((node) => {
    const pad = "  ".repeat(depth);
    if (node.kind === "file") return [`${pad}${node.name} <${node.item.id}>`];
    const own = node.ownOperations.map((op) => op.id).join(",");
    return [`${pad}${node.name}/ (${node.items.length}${own ? ` own ${own}` : ""})`, ...outline(node.children, depth + 1)];
  });
}

describe("the plan card's folder tree", () => {
  it.each<[string, string, Op[], string[]]>([
    [
      "flat: every file at the display root",
      "/c/Smith",
      [
        { operationType: "rename", sourcePath: "/c/Smith/b.pdf", destinationPath: "/c/Smith/B.pdf" },
        { operationType: "rename", sourcePath: "/c/Smith/a.pdf", destinationPath: "/c/Smith/A.pdf" },
      ],
      ["a.pdf <op-1>", "b.pdf <op-0>"],
    ],
    [
      "names in order whatever their case: capitals are not put first",
      "/c",
      [
        { operationType: "rename", sourcePath: "/c/W-2 Acme.pdf", destinationPath: "/c/w2.pdf" },
        { operationType: "rename", sourcePath: "/c/acme invoice.pdf", destinationPath: "/c/A.pdf" },
        { operationType: "rename", sourcePath: "/c/Beta.pdf", destinationPath: "/c/B.pdf" },
        { operationType: "rename", sourcePath: "/c/1099.pdf", destinationPath: "/c/I.pdf" },
        { operationType: "rename", sourcePath: "/c/beta.pdf", destinationPath: "/c/b2.pdf" },
      ],
      ["1099.pdf <op-3>", "acme invoice.pdf <op-1>", "Beta.pdf <op-2>", "beta.pdf <op-4>", "W-2 Acme.pdf <op-0>"],
    ],
    [
      "nested: a folder per component, folders before files",
      "/c/Smith",
      [
        { operationType: "rename", sourcePath: "/c/Smith/2024/Bank/stmt.pdf", destinationPath: "/c/Smith/2024/Bank/Statement.pdf" },
        { operationType: "rename", sourcePath: "/c/Smith/2024/w2.pdf", destinationPath: "/c/Smith/2024/W-2.pdf" },
        { operationType: "rename", sourcePath: "/c/Smith/notes.txt", destinationPath: "/c/Smith/Notes.txt" },
      ],
      ["2024/ (2)", "  Bank/ (1)", "    stmt.pdf <op-0>", "  w2.pdf <op-1>", "notes.txt <op-2>"],
    ],
    [
      "deep: five levels, one chain of folders",
      "/c",
      [{ operationType: "rename", sourcePath: "/c/a/b/c/d/e/f.pdf", destinationPath: "/c/a/b/c/d/e/g.pdf" }, { operationType: "rename", sourcePath: "/c/top.pdf", destinationPath: "/c/Top.pdf" }],
      ["a/ (1)", "  b/ (1)", "    c/ (1)", "      d/ (1)", "        e/ (1)", "          f.pdf <op-0>", "top.pdf <op-1>"],
    ],
    [
      "root-level files beside a created folder, which carries its own operation",
      "/c/Smith",
      [
        { operationType: "createDirectory", destinationPath: "/c/Smith/2024 Forms" },
        { operationType: "move", sourcePath: "/c/Smith/W-2.pdf", destinationPath: "/c/Smith/2024 Forms/W-2.pdf" },
      ],
      ["2024 Forms/ (1 own op-0)", "W-2.pdf <op-1>"],
    ],
    [
      "a deleted folder and a deleted file sit where their source is",
      "/c/Smith",
      [
        { operationType: "deleteDirectory", sourcePath: "/c/Smith/old/tmp" },
        { operationType: "deleteFile", sourcePath: "/c/Smith/old/scan.pdf", destinationPath: "/c/Smith/elsewhere.pdf" },
        { operationType: "move", sourcePath: "/c/Smith/old/keep.pdf", destinationPath: "/c/Smith/keep.pdf" },
      ],
      ["old/ (3)", "  tmp/ (1 own op-0)", "  keep.pdf <op-2>", "  scan.pdf <op-1>"],
    ],
    [
      "a move across folders is filed under its source, not its destination",
      "/c/Smith",
      [
        { operationType: "move", sourcePath: "/c/Smith/Inbox/1099.pdf", destinationPath: "/c/Smith/2024/Forms/1099.pdf" },
        { operationType: "move", sourcePath: "/c/Smith/2024/loose.pdf", destinationPath: "/c/Smith/Inbox/loose.pdf" },
      ],
      ["2024/ (1)", "  loose.pdf <op-1>", "Inbox/ (1)", "  1099.pdf <op-0>"],
    ],
    [
      "backslashes count as separators, and a created folder without source files under its destination",
      "C:/Clients",
      [
        { operationType: "move", sourcePath: "C:\\Clients\\Jones\\a.pdf", destinationPath: "C:\\Clients\\Jones\\2024\\a.pdf" },
        { operationType: "createDirectory", destinationPath: "C:\\Clients\\Jones\\2024" },
      ],
      ["Jones/ (2)", "  2024/ (1 own op-1)", "  a.pdf <op-0>"],
    ],
    [
      "without a display root the absolute paths hang from the empty root folder",
      "",
      [{ operationType: "rename", sourcePath: "/r/a.pdf", destinationPath: "/r/b.pdf" }],
      ["/ (1)", "  r/ (1)", "    a.pdf <op-0>"],
    ],
    [
      "a folder operation on the display root itself belongs to the root folder",
      "/c/Smith",
      [{ operationType: "createDirectory", destinationPath: "/c/Smith" }, { operationType: "rename", sourcePath: "/c/Smith/x.pdf", destinationPath: "/c/Smith/y.pdf" }],
      ["/ (1 own op-0)", "x.pdf <op-1>"],
    ],
  ])("%s", (_name, root, ops, expected) => {
    expect(outline(buildFolderTree(items(ops), root))).toEqual(expected);
  });

  it("gives every folder a distinct key, outermost first, so its open state survives a re-render", () => {
    const tree = buildFolderTree(
      items([
        { operationType: "rename", sourcePath: "/c/a/a/x.pdf", destinationPath: "/c/a/a/y.pdf" },
        { operationType: "rename", sourcePath: "/c/a/x.pdf", destinationPath: "/c/a/z.pdf" },
        { operationType: "rename", sourcePath: "/c/b/a/x.pdf", destinationPath: "/c/b/a/w.pdf" },
      ]),
      "/c",
    );
    const keys = folderKeysOf(tree);
    expect(keys).toEqual(["/a", "/a/a", "/b", "/b/a"]);
    expect(new Set(keys).size).toBe(keys.length);
  });

  it("counts accepted over everything below a folder and knows when nothing is pending", () => {
    const tree = buildFolderTree(
      items([
        { operationType: "createDirectory", destinationPath: "/c/A", status: "accepted" },
        { operationType: "move", sourcePath: "/c/A/x.pdf", destinationPath: "/c/x.pdf", status: "accepted" },
        { operationType: "move", sourcePath: "/c/A/B/y.pdf", destinationPath: "/c/y.pdf", status: "dismissed" },
        { operationType: "move", sourcePath: "/c/A/B/z.pdf", destinationPath: "/c/z.pdf" },
      ]),
      "/c",
    );
    const a = tree[0];
    if (a?.kind !== "folder") throw new Error("expected the folder A");
    expect(folderCounter(a)).toEqual({ accepted: 2, total: 4, allAccepted: false, settled: false });
    expect(holdsMoreThanOwnOperations(a)).toBe(true);
    const b = a.children[0];
    if (b?.kind !== "folder") throw new Error("expected the folder B");
    expect(folderCounter(b)).toEqual({ accepted: 0, total: 2, allAccepted: false, settled: false });

    const only = buildFolderTree(items([{ operationType: "createDirectory", destinationPath: "/c/New", status: "accepted" }, { operationType: "rename", sourcePath: "/c/q.pdf", destinationPath: "/c/r.pdf" }]), "/c");
    const created = only[0];
    if (created?.kind !== "folder") throw new Error("expected the created folder");
    expect(folderCounter(created)).toEqual({ accepted: 1, total: 1, allAccepted: true, settled: true });
    expect(holdsMoreThanOwnOperations(created)).toBe(false);
  });
});
