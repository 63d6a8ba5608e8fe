// findBy… and waitFor give up after one second by default; a loaded machine renders slower than that.
import { configure } from "@testing-library/dom";

import { EVENTUALLY_TIMEOUT_MS } from "./eventually";

configure({ asyncUtilTimeout: EVENTUALLY_TIMEOUT_MS });
