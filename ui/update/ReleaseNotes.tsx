// Release notes from the update feed, as Markdown with the GitHub extensions. The feed is outside
// text shown in the window that holds the command bridge: raw HTML is dropped, images are not
// fetched, and links open in the user's browser. Notes beyond the parser's bounds, or notes whose
// rendering fails, are shown as plain text inside the dialog.

import { useMemo, type ComponentPropsWithoutRef, type MouseEvent } from "react";
import ReactMarkdown, { type Components } from "react-markdown";
import remarkGfm from "remark-gfm";

import { openableUrl, openExternalUrl } from "../bridge";
import { withinMarkdownBounds } from "../markdown/markdown_bounds";
import { PlainMarkdown } from "../markdown/PlainMarkdown";
import { RenderBoundary } from "../core/ui/render_boundary";

function NoteLink({ href, children }: ComponentPropsWithoutRef<"a">) {
  const url = openableUrl(href);
  if (url === null) return <span>{children}</span>;
  const open = (event: MouseEvent) => {
    event.preventDefault();
    void openExternalUrl(url);
  };
  return (
    <a href={url} rel="noopener noreferrer" onClick={open} onAuxClick={open}>
      {children}
    </a>
  );
}

const components: Components = {
  a: NoteLink,
  img: ({ alt }) => <span>{alt ?? ""}</span>,
};

export function ReleaseNotes({ markdown }: { markdown: string }) {
  const parse = useMemo(() => withinMarkdownBounds(markdown), [markdown]);
  const plain = <PlainMarkdown text={markdown} />;
  return (
    <div className="update-notes" data-testid="update-notes">
      {parse ? (
        <RenderBoundary region="update-notes" fallback={plain} resetKey={markdown}>
          <ReactMarkdown remarkPlugins={[remarkGfm]} components={components} skipHtml>
            {markdown}
          </ReactMarkdown>
        </RenderBoundary>
      ) : (
        plain
      )}
    </div>
  );
}
