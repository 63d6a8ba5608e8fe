// Registers `read_file_content` with the page's tools, reading the backend through the page's client.

import { pageFilesSource } from "../file_access/files_source";
import { assistantTools } from "../registry";
import { createReadFileContentTool } from "./read_file_content";

assistantTools.register("read_file_content", (context) => createReadFileContentTool(context, pageFilesSource));
