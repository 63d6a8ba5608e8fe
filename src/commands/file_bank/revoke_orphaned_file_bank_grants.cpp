/*
 * Gathers the page's conversation ids in a set, which folds duplicates, and has the registry keep
 * those alone; an empty list names none to keep.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <set>

#include "services/fs/grant_registry.hpp"

namespace ondrel {

Result<Json> revoke_orphaned_file_bank_grants(CommandInvocation& call) {
    const auto ids = call.arg<std::vector<std::string>>("knownConversationIds");
    const std::set<std::string> known(ids.begin(), ids.end());
    call.app().get<FileBankGrantRegistry>().retain_known_conversations(known);
    return Json(nullptr);
}

}  // namespace ondrel
