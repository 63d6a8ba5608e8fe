// Model text as Markdown: tables, headings, lists, quotes, emphasis and code. No raw HTML is ever
// rendered, images are not fetched, and a link opens in the user's browser through the shell, never
// in this window. A text beyond the parser's bounds is shown as plain text, as is a reply until its tree
// is built away from the window's thread, and a failure to render one message leaves it as plain text
// without touching the rest of the conversation.

import { createContext, useContext, useState, type ComponentPropsWithoutRef, type MouseEvent } from "react";
import type { Components } from "react-markdown";

import { openableUrl, openExternalUrl } from "../bridge";
import { useTranslator } from "../core/languages";
import { useToast } from "../core/ui/toast";
import { copyText } from "../reports/copy_text";
import { MarkdownRegion } from "../markdown/MarkdownRegion";
import { fenceCardFor } from "../assistant/cards/registry";
import { isFenceClosed } from "./fence_closure";
import "./cards/drafts";

// The text being rendered, so a card can tell a block still arriving from a whole one.
const MarkdownSource = createContext("");

function FenceCard({ language, code, position }: { language: string; code: string; position: Parameters<typeof isFenceClosed>[1] }) {
  const source = useContext(MarkdownSource);
  const Card = fenceCardFor(language)!;
  return <Card content={code} complete={isFenceClosed(source, position)} />;
}

function ExternalLink({ href, children }: ComponentPropsWithoutRef<"a">) {
  const url = openableUrl(href);
  const open = (event: MouseEvent) => {
    event.preventDefault();
    if (url !== null) void openExternalUrl(url);
  };
  if (url === null) return <span className="md-link-disabled">{children}</span>;
  return (
    <a href={url} target="_blank" rel="noopener noreferrer" onClick={open} onAuxClick={open}>
      {children}
    </a>
  );
}

function CodeBlock({ language, code }: { language: string; code: string }) {
  const t = useTranslator();
  const toast = useToast();
  const [copied, setCopied] = useState(false);
  // As the message's own copy buttons: the outcome is said either way, and a failure is never left unhandled.
  const copy = async () => {
    try {
      await copyText(code);
    } catch (error) {
      console.warn("[chat] code copy failed", error);
      toast({ title: t("chat.actions.codeCopyFailed"), variant: "destructive" });
      return;
    }
    toast({ title: t("chat.actions.codeCopied") });
    setCopied(true);
    setTimeout(() => setCopied(false), 1500);
  };
  return (
    <div className="md-code-block">
      <div className="md-code-bar">
        <span>{language}</span>
        <button type="button" className="md-copy" onClick={() => void copy()}>
          {copied ? t("chat.actions.copied") : t("chat.actions.copyCode")}
        </button>
      </div>
      <pre>
        <code>{code}</code>
      </pre>
    </div>
  );
}

const components: Components = {
  a: ExternalLink,
  // An image address in model text would be fetched from wherever it points; its description is enough.
  img: ({ alt }) => <span className="md-image-alt">{alt ?? ""}</span>,
  pre: ({ children }) => <>{children}</>,
  code: ({ className, children, node }) => {
    const text = String(children ?? "");
    const language = /language-([\w-]+)/.exec(className ?? "")?.[1];
    const isBlock = language !== undefined || text.endsWith("\n") || node?.position?.start.line !== node?.position?.end.line;
    if (!isBlock) return <code className="md-inline-code">{children}</code>;
    const code = text.replace(/\n$/, "");
    if (language !== undefined && fenceCardFor(language) !== undefined) {
      return <FenceCard language={language} code={code} position={node?.position} />;
    }
    return <CodeBlock language={language ?? ""} code={code} />;
  },
  table: ({ children }) => (
    <div className="md-table-wrap">
      <table>{children}</table>
    </div>
  ),
};

export function MarkdownText({ content }: { content: string }) {
  return (
    <div className="md">
      {/* A tree drawn while a newer one is built is of an earlier text, which the current one begins with:
          its positions read the same in both. */}
      <MarkdownSource.Provider value={content}>
        <MarkdownRegion text={content} region="chat-markdown" components={components} skipHtml />
      </MarkdownSource.Provider>
    </div>
  );
}
