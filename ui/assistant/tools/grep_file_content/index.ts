// Registers `grep_file_content` with the page's tools, reading the backend through the page's client.

import { pageFilesSource } from "../file_access/files_source";
import { assistantTools } from "../registry";
import { createGrepFileContentTool } from "./grep_file_content";

assistantTools.register("grep_file_content", (context) => createGrepFileContentTool(context, pageFilesSource));
