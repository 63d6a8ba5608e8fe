// Registers `search_files` with the page's tools, reading the backend through the page's client.

import { pageFilesSource } from "../file_access/files_source";
import { assistantTools } from "../registry";
import { createSearchFilesTool } from "./search_files";

assistantTools.register("search_files", (context) => createSearchFilesTool(context, pageFilesSource));
