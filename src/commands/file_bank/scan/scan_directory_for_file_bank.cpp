/*
 * Reads the scan request, runs the whole walk on the calling thread and answers with its error or
 * its result.
 */
#include "commands/file_bank/scan/scan_directory_for_file_bank.hpp"

#include "commands/file_bank/scan/walk.hpp"

namespace ondrel {

Result<Json> scan_directory_for_file_bank(CommandInvocation& call) {
    const auto request = call.arg<FileBankScanRequest>("request");
    auto result = walk_scan_root(call.app(), request);
    if (!result) return fail(result.error());
    return result->to_json();
}

}  // namespace ondrel
