// One region of Markdown: the chat's replies, the note preview and the release notes. A text beyond the
// parser's bounds is shown as plain text. Otherwise its tree comes from the page's tree source (a worker
// in the window): the plain text is shown until the tree arrives, and a text whose tree changes (a reply
// still streaming, a note being typed) keeps showing its last tree meanwhile. A failure to draw the
// tree leaves the region as plain text.

import type { Root } from "hast";
import { createContext, useContext, useEffect, useMemo, useState, type ReactNode } from "react";
import ReactMarkdown, { type Components, type UrlTransform } from "react-markdown";

import { RenderBoundary } from "../core/ui/render_boundary";
import { MARKDOWN_BOUNDS, withinMarkdownBounds, type MarkdownBounds } from "./markdown_bounds";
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
    const question = source.request(text, (tree) => setAnswered({ text, tree }));
    return question.cancel;
  }, [source, text, known]);
  if (known !== undefined) return known;
  if (answered?.text === text || answered?.tree) return answered.tree;
  return undefined;
}

function PreparedMarkdown({ tree, components, urlTransform, skipHtml }: { tree: Root } & MarkdownOptions) {
  // The drawing edits its tree (addresses, dropped HTML), so each region draws its own copy of a kept one.
  const plugins = useMemo(() => {
    const own = structuredClone(tree);
    return [() => () => own];
  }, [tree]);
  return (
    <ReactMarkdown rehypePlugins={plugins} components={components} urlTransform={urlTransform} skipHtml={skipHtml}>
      {""}
    </ReactMarkdown>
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
      <PreparedMarkdown tree={tree} {...options} />
    </RenderBoundary>
  );
}
