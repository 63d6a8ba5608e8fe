#include "commands/file_bank/file_bank_commands.hpp"

#include "commands/file_bank/scan_context.hpp"
#include "platform/memory/heap_trim.hpp"
#include "services/file_bank/scan/walk.hpp"

namespace ondrel {

Result<Json> scan_directory_for_file_bank(CommandInvocation& call) {
    const auto request = call.arg<FileBankScanRequest>("request");
    // A scan of a large folder builds and drops an answer of a hundred megabytes or more, on whichever task
    // thread runs it; what earlier scans left free in other threads' arenas goes back first, so that
    // repeated scans do not each leave their answer's size resident.
    release_free_heap_memory();
    auto result = walk_scan_root(scan_context(call.app()), call.app().get<FileBankGrantRegistry>(), request);
    if (!result) return fail(result.error());
    return std::move(*result).into_json();
}

}  // namespace ondrel
