import { USAGE } from './scripted-model.js';

/**
 * The model of the demo: a conversation without queued scripts and without a real provider gets a
 * small deterministic answer built from what the request holds (its messages, its tools) and from the
 * files the conversation has in the backend. No randomness: the same request gives the same events.
 */

export interface DemoFile {
  name: string;
  classification: string | null;
  processed: boolean;
}

interface Block {
  type?: unknown;
  text?: unknown;
}

interface Message {
  role?: unknown;
  content?: unknown;
  toolName?: unknown;
  isError?: unknown;
}

export interface ProxyContext {
  systemPrompt?: unknown;
  messages?: unknown;
  tools?: unknown;
}

const SUMMARY_PROMPT = 'You are a context summarization assistant.';
const FILE_WORDS = /\b(files?|documents?|docs?|pdfs?|folders?)\b|文件|檔案|documentos?|archivos?/i;
const MAX_QUOTE = 240;
const MAX_RESULT_LINES = 12;
const MAX_LISTED_FILES = 20;

export function textOf(content: unknown): string {
  if (typeof content === 'string') return content;
  if (!Array.isArray(content)) return '';
  return content
    .filter((b: Block) => b && b.type === 'text' && typeof b.text === 'string')
    .map((b: Block) => b.text as string)
    .join('\n');
}

function clip(text: string, max: number): string {
  const flat = text.replace(/\s+/g, ' ').trim();
  return flat.length > max ? `${flat.slice(0, max - 1)}…` : flat;
}

function toolNames(tools: unknown): string[] {
  if (!Array.isArray(tools)) return [];
  return tools.map((t) => (t && typeof t.name === 'string' ? (t.name as string) : '')).filter((n) => n !== '');
}

function describeFiles(files: DemoFile[]): string {
  if (files.length === 0) {
    return 'No files have been added to this conversation yet. Add files or a folder in the file bank, then ask me about them.';
  }
  const lines = files.slice(0, MAX_LISTED_FILES).map((f) => {
    const kind = f.classification ? f.classification.replace(/_/g, ' ') : 'not classified yet';
    return `- ${f.name} (${kind}${f.processed ? '' : ', still being processed'})`;
  });
  if (files.length > MAX_LISTED_FILES) lines.push(`- … and ${files.length - MAX_LISTED_FILES} more`);
  return `This conversation holds ${files.length} file${files.length === 1 ? '' : 's'}:\n${lines.join('\n')}`;
}

/** What the demo model answers: a text, or a tool call after a short text. */
export type DemoAnswer = { text: string; toolCall?: { id: string; name: string; arguments: Record<string, unknown> } };

export function demoAnswer(context: ProxyContext, files: DemoFile[]): DemoAnswer {
  const messages = (Array.isArray(context.messages) ? context.messages : []) as Message[];
  const last = messages.at(-1);
  const tools = toolNames(context.tools);

  if (typeof context.systemPrompt === 'string' && context.systemPrompt.startsWith(SUMMARY_PROMPT)) {
    const asked = messages.filter((m) => m.role === 'user').map((m) => clip(textOf(m.content), 120)).filter((t) => t);
    return {
      text:
        `## Goal\n${asked[0] ?? 'Not stated.'}\n\n## Progress\n- ${messages.length} earlier messages, summarised by the demo model.\n` +
        `${asked.length > 1 ? `- Latest request: ${asked.at(-1)}\n` : ''}\n## Next Steps\n- Continue from the latest request.`,
    };
  }

  if (last?.role === 'toolResult') {
    const name = typeof last.toolName === 'string' ? last.toolName : 'tool';
    const lines = textOf(last.content).split('\n').filter((l) => l.trim() !== '');
    if (last.isError === true) return { text: `The tool ${name} failed: ${clip(lines.join(' '), MAX_QUOTE)}` };
    const shown = lines.slice(0, MAX_RESULT_LINES).map((l) => `    ${clip(l, 160)}`);
    const more = lines.length > MAX_RESULT_LINES ? `\n\n(${lines.length - MAX_RESULT_LINES} more lines not shown.)` : '';
    return {
      text: `Here is what ${name} found:\n\n${shown.join('\n') || '    (nothing)'}${more}\n\n${describeFiles(files)}`,
    };
  }

  const said = last?.role === 'user' ? clip(textOf(last.content), MAX_QUOTE) : '';
  const calledBefore = messages.some((m) => m.role === 'toolResult');
  if (said && FILE_WORDS.test(said) && files.length > 0 && tools.includes('search_files') && !calledBefore) {
    return {
      text: 'Let me look at the files of this conversation.',
      toolCall: { id: `demo_${messages.length}`, name: 'search_files', arguments: {} },
    };
  }
  const parts = [
    'I am the demo model of the local stand-in backend: I answer from what this conversation holds, without a real language model.',
    said ? `You wrote: “${said}”` : 'Write me a message to begin.',
    describeFiles(files),
    tools.length > 0 ? `Tools available in this conversation: ${tools.join(', ')}.` : 'No tools are available in this conversation.',
    'Ask me about your files to see a tool at work. For a real model, start the stand-in with DEVBACKEND_MODEL_URL and DEVBACKEND_MODEL_KEY.',
  ];
  return { text: parts.join('\n\n') };
}

/** The answer as proxy events: the text in word-sized deltas, then the tool call, then "done". */
export function demoEvents(answer: DemoAnswer): unknown[] {
  const events: unknown[] = [{ type: 'start' }, { type: 'text_start', contentIndex: 0 }];
  for (const piece of answer.text.match(/\S+\s*|\s+/g) ?? []) events.push({ type: 'text_delta', contentIndex: 0, delta: piece });
  events.push({ type: 'text_end', contentIndex: 0 });
  if (answer.toolCall) {
    const { id, name } = answer.toolCall;
    events.push({ type: 'toolcall_start', contentIndex: 1, id, toolName: name });
    events.push({ type: 'toolcall_delta', contentIndex: 1, delta: JSON.stringify(answer.toolCall.arguments) });
    events.push({ type: 'toolcall_end', contentIndex: 1 });
  }
  events.push({ type: 'done', reason: answer.toolCall ? 'toolUse' : 'stop', usage: USAGE });
  return events;
}
