/*
 * Passes the key to the shared UploadCancelRegistry, which must be registered beforehand or get()
 * throws.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include "types/file_bank.hpp"

namespace ondrel {

Result<Json> cancel_file_bank_upload(CommandInvocation& call) {
    const auto key = call.arg<std::string>("cancelKey");
    call.app().get<UploadCancelRegistry>().cancel(key);
    return Json(nullptr);
}

}  // namespace ondrel
