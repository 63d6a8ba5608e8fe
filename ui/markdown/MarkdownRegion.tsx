// One region of Markdown: the chat's replies, the note preview and the release notes. A text beyond the
// parser's bounds is shown as plain text. Otherwise its tree comes from the page's tree source (a worker
// in the window): the plain text is shown until the tree arrives, and a text whose tree changes (a reply
// still streaming, a note being typed) keeps showing its last tree meanwhile. A failure to draw the
// tree leaves the region as plain text, and a block the tree leaves plain (one beyond the parser's
// bound for a block) is drawn as its plain text among the others. Each block is drawn on its own, and
// a new tree is drawn as a transition, so React yields to the person between blocks and draws again
// only the blocks that changed. A long tree is put on the page a few thousand characters of blocks at
// a time, the start of the rest shown as plain text meanwhile, so that no one change of the page (its
// elements, their layout) holds the window for long.

import { createContext, memo, startTransition, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import type { RootContent } from "hast";
import ReactMarkdown, { type Components, type UrlTransform } from "react-markdown";

import { RenderBoundary } from "../core/ui/render_boundary";
import { partedBlock, PARTS_TAG } from "./block_parts";
import { MARKDOWN_BOUNDS, withinMarkdownBounds, type MarkdownBounds } from "./markdown_bounds";
import { placedCopy, type MarkdownBlockTree, type MarkdownTree } from "./markdown_tree";
import { sharedMarkdownTreeSource, type MarkdownTreeAnswer, type MarkdownTreeSource } from "./markdown_trees";
import { PlainMarkdown } from "./PlainMarkdown";

const MarkdownTreeContext = createContext<MarkdownTreeSource | null>(null);

/** Gives the regions inside another tree source (the tests give one they answer by hand). */
export function MarkdownTreeProvider({ source, children }: { source: MarkdownTreeSource; children: ReactNode }) {
  return <MarkdownTreeContext.Provider value={source}>{children}</MarkdownTreeContext.Provider>;
}

/** The tree to draw for `text`: its own, else the last one this region drew, else undefined while it is built. */
function useMarkdownTree(text: string, parse: boolean): MarkdownTreeAnswer | undefined {
  const source = useContext(MarkdownTreeContext) ?? sharedMarkdownTreeSource();
  const known = parse ? source.known(text) : null;
  const [answered, setAnswered] = useState<{ text: string; tree: MarkdownTreeAnswer } | null>(null);
  useEffect(() => {
    if (known !== undefined) return;
    const question = source.request(text, (tree) => startTransition(() => setAnswered({ text, tree })));
    return question.cancel;
  }, [source, text, known]);
  if (known !== undefined) return known;
  if (answered?.text === text || answered?.tree) return answered.tree;
  return undefined;
}

interface BlockProps extends MarkdownOptions {
  block: MarkdownBlockTree;
}

// A block is the same while its kept tree and its place are, whatever answer it came in.
const sameBlock = (a: BlockProps, b: BlockProps) =>
  a.block.children === b.block.children &&
  a.block.line === b.block.line &&
  a.block.offset === b.block.offset &&
  a.components === b.components &&
  a.urlTransform === b.urlTransform &&
  a.skipHtml === b.skipHtml;

/** Draws `children` (placed in the whole text) through the view's components. */
function DrawnTree({ children, line, offset, components, urlTransform, skipHtml }: { children: RootContent[]; line: number; offset: number } & MarkdownOptions) {
  // The drawing edits its tree (addresses, dropped HTML), so each region draws its own copy of a kept one.
  const plugins = useMemo(() => {
    const own = { type: "root" as const, children: placedCopy({ children, line, offset }) };
    return [() => () => own];
  }, [children, line, offset]);
  return (
    <ReactMarkdown rehypePlugins={plugins} components={components} urlTransform={urlTransform} skipHtml={skipHtml}>
      {""}
    </ReactMarkdown>
  );
}

const DrawnPart = memo(DrawnTree);

const PreparedBlock = memo(function PreparedBlock({ block, components, urlTransform, skipHtml }: BlockProps) {
  const { children, line, offset } = block;
  const parted = useMemo(() => partedBlock(children), [children]);
  const framed = useMemo(() => {
    if (parted === null) return components;
    const parts = () => (
      <>
        {parted.parts.map((part, index) => (
          <DrawnPart key={index} line={line} offset={offset} components={components} urlTransform={urlTransform} skipHtml={skipHtml}>
            {part as RootContent[]}
          </DrawnPart>
        ))}
      </>
    );
    return { ...components, [PARTS_TAG]: parts } as Components;
  }, [parted, components, line, offset, urlTransform, skipHtml]);
  return (
    <DrawnTree line={line} offset={offset} components={framed} urlTransform={urlTransform} skipHtml={skipHtml}>
      {parted === null ? children : parted.frame}
    </DrawnTree>
  );
}, sameBlock);

/** The blocks in order with a line break between them, as the whole tree's drawing has. */
function PreparedMarkdown({ tree, text, ...options }: { tree: MarkdownTree; text: string } & MarkdownOptions) {
  const blocks = useMemo(() => tree.blocks.filter((block) => block.children.length > 0 || block.plain), [tree]);
  const shown = useShownBlocks(blocks);
  const rest = blocks[shown];
  return (
    <>
      {blocks.slice(0, shown).map((block, index) => (
        <BlockPlace key={index} first={index === 0}>
          {block.plain ? <PlainMarkdown text={text.slice(block.offset, block.offset + block.chars)} /> : <PreparedBlock block={block} {...options} />}
        </BlockPlace>
      ))}
      {rest === undefined ? null : <PlainMarkdown text={text.slice(rest.offset)} waiting />}
    </>
  );
}

/** How much text of blocks is put on the page at once. */
export const SHOWN_CHARS_AT_ONCE = 4_000;

/** The count of blocks after `from` that make up one step's worth of text, at least one. */
function oneStep(blocks: MarkdownBlockTree[], from: number): number {
  let chars = 0;
  let to = from;
  while (to < blocks.length && (to === from || chars + blocks[to]!.chars <= SHOWN_CHARS_AT_ONCE)) chars += blocks[to++]!.chars;
  return to;
}

const sameBlockAt = (a: MarkdownBlockTree | undefined, b: MarkdownBlockTree) =>
  a !== undefined && a.children === b.children && a.line === b.line && a.offset === b.offset;

/**
 * How many of the blocks to draw now: those already drawn of the last tree that are still the same (a
 * streaming reply keeps its earlier blocks), and one step more; then a step more after each drawing.
 */
function useShownBlocks(blocks: MarkdownBlockTree[]): number {
  const [state, setState] = useState<{ blocks: MarkdownBlockTree[]; shown: number }>(() => ({ blocks, shown: oneStep(blocks, 0) }));
  let current = state;
  if (state.blocks !== blocks) {
    let same = 0;
    while (same < Math.min(state.shown, blocks.length) && sameBlockAt(state.blocks[same], blocks[same]!)) same += 1;
    current = { blocks, shown: oneStep(blocks, same) };
    setState(current);
  }
  useEffect(() => {
    if (current.shown >= current.blocks.length) return;
    const timer = setTimeout(() => startTransition(() => setState((s) => (s.blocks === current.blocks ? { blocks: s.blocks, shown: oneStep(s.blocks, s.shown) } : s))), 0);
    return () => clearTimeout(timer);
  }, [current]);
  return current.shown;
}

function BlockPlace({ first, children }: { first: boolean; children: ReactNode }) {
  return (
    <>
      {first ? null : "\n"}
      {children}
    </>
  );
}

interface MarkdownOptions {
  components: Components;
  urlTransform?: UrlTransform;
  skipHtml?: boolean;
}

export function MarkdownRegion({
  text,
  region,
  bounds = MARKDOWN_BOUNDS,
  ...options
}: { text: string; region: string; bounds?: MarkdownBounds } & MarkdownOptions) {
  const parse = useMemo(() => withinMarkdownBounds(text, bounds), [text, bounds]);
  const tree = useMarkdownTree(text, parse);
  const plain = <PlainMarkdown text={text} />;
  if (!tree) return <PlainMarkdown text={text} waiting={tree === undefined} />;
  return (
    <RenderBoundary region={region} fallback={plain} resetKey={text}>
      <PreparedMarkdown tree={tree} text={text} {...options} />
    </RenderBoundary>
  );
}
