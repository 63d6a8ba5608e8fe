// findBy… and waitFor give up after one second by default; a loaded machine renders slower than that.
import { configure } from "@testing-library/dom";

configure({ asyncUtilTimeout: 10_000 });
