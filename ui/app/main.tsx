import { StrictMode } from "react";
import { createRoot } from "react-dom/client";

import { App } from "./App";
import "./styles.css";

const root = document.getElementById("root");
if (root === null) throw new Error("[app] the entry page has no #root element");
createRoot(root).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
