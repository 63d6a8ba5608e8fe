// Prints the sign-in form as the page's first script paints it, in English and with the texts the build
// gives that script, as HTML: the body of the floor benchmark's static page.
// Run from ui/: npx vite-node ../bench/page_start/static_form.ts
import { JSDOM } from "jsdom";

const dom = new JSDOM("<!doctype html><html><body><div id=root></div></body></html>");
Object.assign(globalThis, { document: dom.window.document, window: dom.window });

const { startFormTexts } = await import("../../ui/auth/start_form_texts");
const { paintStartForm } = await import("../../ui/auth/start_form");

const root = dom.window.document.getElementById("root")!;
paintStartForm(root, startFormTexts("en"));
process.stdout.write(root.innerHTML);
