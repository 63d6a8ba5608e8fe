/*
 * Finds which local files are already stored and answers with a map from path to id. Files are
 * hashed on the blocking pool, then looked up in two batches, by content key and by perceptual
 * hash. A content match wins over a look match, and a file with neither can take the id of its
 * canonical within the batch. Files that fail to hash are left out of the answer.
 */
#include "commands/file_bank/file_bank_commands.hpp"

#include <unordered_map>

#include "commands/file_bank/dedup/batch_canonicals.hpp"
#include "commands/file_bank/dedup/hash_local_file.hpp"
#include "commands/file_bank/requests.hpp"
#include "platform/runtime/run_unordered.hpp"
#include "services/supabase/client.hpp"

namespace ondrel {

namespace {

constexpr std::size_t kUploadPrepareConcurrency = 8;

Json matches_answer(const std::unordered_map<std::string, std::string>& matches) {
    Json object = Json::object();
    for (const auto& [path, id] : matches) object[path] = id;
    return Json{{"matches", object}};
}

}  // namespace

Result<Json> find_existing_files_by_content(CommandInvocation& call) {
    const auto request = call.arg<FindExistingFilesByContentRequest>("request");
    std::unordered_map<std::string, std::string> matches;
    // An empty request is answered before a client is made or a folder opened.
    if (request.files.empty()) return matches_answer(matches);
    const auto client = create_supabase_client(request.supabase_url);

    App& app = call.app();
    const CheckedRoots roots = open_granted_roots(app, request.grant_token);
    std::vector<HashedFile> hashed;
    // The callbacks hold references to locals of this function, so none may run after it returns.
    run_unordered(
        app.blocking(), request.files.size(), kUploadPrepareConcurrency,
        [&app, &request, &roots](std::size_t i) {
            return hash_local_file(app, request.files[i], request.grant_token, roots);
        },
        [&hashed](std::expected<HashedFile, LocalFileFailure> outcome) {
            // The outcome carries no request index, so from here on a file is known by its
            // position in `hashed` and its local_path.
            if (outcome) hashed.push_back(std::move(*outcome));
        });
    if (hashed.empty()) return matches_answer(matches);

    std::vector<std::string> keys;
    std::vector<std::optional<std::string>> phashes;
    std::vector<std::string> present_phashes;
    for (const auto& h : hashed) {
        keys.push_back(h.blake3);
        phashes.push_back(h.phash);
        // Unlike `keys` and `phashes`, this list skips files without a hash, so its positions do
        // not match those of `hashed`.
        if (h.phash) present_phashes.push_back(*h.phash);
    }
    const auto canonicals = assign_batch_canonicals(keys, phashes);

    // A failed lookup only means fewer matches.
    const HashMatches by_key =
        find_blake3_duplicates_batch(client, request.publishable_key, request.auth_token, request.org_id, keys)
            .value_or(HashMatches{});
    HashMatches by_look;
    if (!present_phashes.empty()) {
        by_look = find_perceptual_duplicates_batch(client, request.publishable_key, request.auth_token, request.org_id,
                                                   present_phashes)
                      .value_or(HashMatches{});
    }

    std::unordered_map<std::size_t, std::string> direct;
    std::vector<std::pair<std::size_t, std::string>> direct_in_order;
    std::vector<std::pair<std::size_t, std::size_t>> deferred;
    // Sorts each file into direct, deferred or unmatched; a canonical without a match of its own
    // gets no entry.
    for (std::size_t i = 0; i < hashed.size(); ++i) {
        if (const auto it = by_key.find(hashed[i].blake3); it != by_key.end()) {
            direct_in_order.emplace_back(i, it->second);
        } else if (const auto p = hashed[i].phash ? by_look.find(*hashed[i].phash) : by_look.end();
                   p != by_look.end()) {
            direct_in_order.emplace_back(i, p->second);
        } else if (canonicals[i]) {
            deferred.emplace_back(i, *canonicals[i]);
        }
    }
    for (const auto& [i, id] : direct_in_order) {
        direct[i] = id;
        matches[hashed[i].local_path] = id;
    }
    // Runs after `direct` is complete. If file 0 matched by content and file 1 only looks like
    // file 0, file 1 takes the id of file 0; if file 0 had no match, file 1 stays out as well.
    for (const auto& [i, canonical] : deferred) {
        if (const auto it = direct.find(canonical); it != direct.end()) matches[hashed[i].local_path] = it->second;
    }
    return matches_answer(matches);
}

}  // namespace ondrel
