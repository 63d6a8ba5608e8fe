/*
 * Passes the conversation id from the page to the grant registry and answers null, whatever the
 * registry held for it.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include "services/fs/grant_registry.hpp"

namespace ondrel {

Result<Json> revoke_file_bank_grants(CommandInvocation& call) {
    const auto conversation_id = call.arg<std::string>("conversationId");
    call.app().get<FileBankGrantRegistry>().revoke_conversation(conversation_id);
    return Json(nullptr);
}

}  // namespace ondrel
