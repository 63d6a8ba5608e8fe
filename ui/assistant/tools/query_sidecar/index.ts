// Registers `query_sidecar` with the page's tools, reading the backend through the page's client.

import { pageFilesSource } from "../file_access/files_source";
import { assistantTools } from "../registry";
import { createQuerySidecarTool } from "./query_sidecar";

assistantTools.register("query_sidecar", (context) => createQuerySidecarTool(context, pageFilesSource));
