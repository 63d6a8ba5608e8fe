// The page loads each language's texts before it shows them; views under test are rendered at once, so
// every catalogue is loaded before the tests run, as the page has its language's before it renders.
import { LOCALES, loadMessages } from "../core/languages";

await Promise.all(LOCALES.map(({ code }) => loadMessages(code)));
