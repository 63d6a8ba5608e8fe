#pragma once
// The request of the grant command as the page sends it.

#include <string>
#include <vector>

#include "base/json/strict_reader.hpp"

namespace ondrel {

struct GrantFileBankPathsRequest {
    std::string conversation_id;
    std::string selection_kind;  // "folder" for the folder picker, anything else for files
    std::vector<std::string> extensions;

    static GrantFileBankPathsRequest read_json(const json::Json& obj) {
        return {json::field<std::string>(obj, "conversationId"), json::field<std::string>(obj, "selectionKind"),
                json::field<std::vector<std::string>>(obj, "extensions")};
    }
};

}  // namespace ondrel
