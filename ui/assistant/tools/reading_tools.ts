// The tools that read the conversation's files and their sidecars; importing this registers them.

import "./search_files";
import "./read_file_content";
import "./grep_file_content";
import "./query_sidecar";
