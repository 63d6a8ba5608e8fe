/**
 * The history rules of the providers' message APIs, for the model proxy's strict mode: every assistant
 * message has content, every tool call is answered by the results right after its message, and every
 * result answers a call of the message before it. A page that breaks them would fail in production on
 * the next message of the conversation; in strict mode it fails in the tests instead. A tool call id is
 * used once in the whole request and holds only letters, digits, "_" and "-", as the providers require.
 */

type Block = { type?: unknown; text?: unknown; thinking?: unknown; id?: unknown; name?: unknown };
type Message = { role?: unknown; content?: unknown; toolCallId?: unknown };

const ROLES = new Set(['user', 'assistant', 'toolResult']);
const CALL_ID = /^[A-Za-z0-9_-]+$/;

function hasSubstance(block: Block): boolean {
  if (block.type === 'text') return typeof block.text === 'string' && block.text.trim() !== '';
  if (block.type === 'thinking') return typeof block.thinking === 'string' && block.thinking.trim() !== '';
  return block.type === 'toolCall';
}

function userHasContent(content: unknown): boolean {
  if (typeof content === 'string') return content.trim() !== '';
  return Array.isArray(content) && content.some((b) => b && typeof b === 'object' && hasSubstance(b as Block));
}

/** The problems of a history, each as "messages[i]: …"; none when the provider would accept it. */
export function historyProblems(messages: unknown): string[] {
  if (!Array.isArray(messages)) return ['messages is not a list'];
  const problems: string[] = [];
  if (messages.length === 0) problems.push('messages is empty');
  let open: Map<string, string> | null = null; // calls of the last assistant message awaiting results
  let answered = new Set<string>();
  const ids = new Set<string>(); // every tool call id of the request so far
  const closeCalls = (at: number) => {
    for (const [id, name] of open ?? []) {
      if (!answered.has(id)) problems.push(`messages[${at}]: tool call ${id} (${name}) has no result right after its message`);
    }
    open = null;
    answered = new Set();
  };

  messages.forEach((raw, i) => {
    const m = (raw && typeof raw === 'object' ? raw : {}) as Message;
    if (!ROLES.has(m.role as string)) {
      problems.push(`messages[${i}]: unknown role ${JSON.stringify(m.role)}`);
      return;
    }
    if (i === 0 && m.role !== 'user') problems.push(`messages[0]: the history starts with a ${m.role} message, not a user message`);
    if (m.role === 'toolResult') {
      const id = typeof m.toolCallId === 'string' ? m.toolCallId : '';
      if (open === null || !open.has(id)) problems.push(`messages[${i}]: tool result ${id} answers no tool call of the message before it`);
      else if (answered.has(id)) problems.push(`messages[${i}]: tool call ${id} is answered twice`);
      else answered.add(id);
      return;
    }
    closeCalls(i - 1);
    if (m.role === 'user') {
      if (!userHasContent(m.content)) problems.push(`messages[${i}]: user message has no content`);
      return;
    }
    const blocks = (Array.isArray(m.content) ? m.content : []).filter((b): b is Block => !!b && typeof b === 'object');
    if (!blocks.some(hasSubstance)) problems.push(`messages[${i}]: assistant message has no content`);
    const calls = new Map<string, string>();
    for (const b of blocks) {
      if (b.type !== 'toolCall') continue;
      const id = typeof b.id === 'string' ? b.id : '';
      if (id === '' || calls.has(id)) problems.push(`messages[${i}]: tool call id ${JSON.stringify(id)} is empty or repeated`);
      else if (ids.has(id)) problems.push(`messages[${i}]: tool call id ${JSON.stringify(id)} is used by an earlier message`);
      else if (!CALL_ID.test(id)) problems.push(`messages[${i}]: tool call id ${JSON.stringify(id)} has characters other than letters, digits, _ and -`);
      ids.add(id);
      calls.set(id, typeof b.name === 'string' ? b.name : '?');
    }
    open = calls.size > 0 ? calls : null;
  });
  closeCalls(messages.length - 1);
  return problems;
}

const TOOL_NAME = /^[A-Za-z0-9_-]{1,64}$/;

type Tool = { name?: unknown; description?: unknown; parameters?: unknown };

/**
 * The problems of a request's tool list as the providers check it: each tool has a name of up to 64
 * letters, digits, "_" or "-" that no other tool has, a text description and an object schema for its
 * arguments; a history that holds tool calls comes with tools.
 */
export function toolProblems(tools: unknown, messages: unknown): string[] {
  const problems: string[] = [];
  if (tools !== undefined && !Array.isArray(tools)) return ['tools is not a list'];
  const list = (tools ?? []) as unknown[];
  const names = new Set<string>();
  list.forEach((raw, i) => {
    const t = (raw && typeof raw === 'object' ? raw : {}) as Tool;
    const name = typeof t.name === 'string' ? t.name : '';
    if (!TOOL_NAME.test(name)) problems.push(`tools[${i}]: name ${JSON.stringify(t.name)} is not 1 to 64 letters, digits, _ or -`);
    else if (names.has(name)) problems.push(`tools[${i}]: name ${name} is given twice`);
    names.add(name);
    if (typeof t.description !== 'string') problems.push(`tools[${i}]: ${name} has no description`);
    const schema = t.parameters as { type?: unknown } | undefined;
    if (!schema || typeof schema !== 'object' || Array.isArray(schema) || schema.type !== 'object') {
      problems.push(`tools[${i}]: ${name} has no object schema for its arguments`);
    }
  });
  const usesTools =
    Array.isArray(messages) &&
    messages.some((m) => {
      const message = (m && typeof m === 'object' ? m : {}) as Message;
      if (message.role === 'toolResult') return true;
      return message.role === 'assistant' && Array.isArray(message.content) && message.content.some((b) => (b as Block | null)?.type === 'toolCall');
    });
  if (usesTools && list.length === 0) problems.push('tools: the history holds tool calls but the request gives no tools');
  return problems;
}
