// Release notes from the update feed, as Markdown with the GitHub extensions. The feed is outside
// text shown in the window that holds the command bridge: raw HTML is dropped, images are not
// fetched, and links open in the user's browser. Notes beyond the parser's bounds, notes still being
// parsed away from the window's thread, and notes whose rendering fails are shown as plain text.

import type { ComponentPropsWithoutRef, MouseEvent } from "react";
import type { Components } from "react-markdown";

import { openableUrl, openExternalUrl } from "../bridge";
import { MarkdownRegion } from "../markdown/MarkdownRegion";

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
  return (
    <div className="update-notes" data-testid="update-notes">
      <MarkdownRegion text={markdown} region="update-notes" components={components} skipHtml />
    </div>
  );
}
