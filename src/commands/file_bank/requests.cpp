/*
 * Turns the JSON `request` argument of the content lookup and of the upload into typed structs.
 * Each reader passes the value with its list of key names through `record_object`, then reads the
 * fields one by one from the object it gets back. The grant token is read as an optional, so its
 * absence is left to the later file checks to report.
 */
#include "commands/file_bank/requests.hpp"

#include <array>

#include "base/json/record_reader.hpp"

namespace ondrel::json {

FindExistingFilesByContentRequest Reader<FindExistingFilesByContentRequest>::read(const Json& v) {
    // A new field needs its key here as well as a member and a read below. The array's size must
    // grow with it: too small does not compile, too large leaves empty names at the end.
    static constexpr std::array<std::string_view, 6> kKeys = {"files",     "supabaseUrl", "publishableKey",
                                                              "authToken", "orgId",       "grantToken"};
    const Json o = record_object(v, "FindExistingFilesByContentRequest", kKeys);
    FindExistingFilesByContentRequest r;
    r.files = field<std::vector<std::string>>(o, "files");
    r.supabase_url = field<std::string>(o, "supabaseUrl");
    r.publishable_key = field<std::string>(o, "publishableKey");
    r.auth_token = field<std::string>(o, "authToken");
    r.org_id = field<std::string>(o, "orgId");
    r.grant_token = field<std::optional<std::string>>(o, "grantToken");
    return r;
}

FileBankUploadRequest Reader<FileBankUploadRequest>::read(const Json& v) {
    // The lookup's six keys and `cancelKey`.
    static constexpr std::array<std::string_view, 7> kKeys = {"files", "supabaseUrl", "publishableKey", "authToken",
                                                              "orgId", "grantToken",  "cancelKey"};
    const Json o = record_object(v, "FileBankUploadRequest", kKeys);
    FileBankUploadRequest r;
    r.files = field<std::vector<std::string>>(o, "files");
    r.supabase_url = field<std::string>(o, "supabaseUrl");
    r.publishable_key = field<std::string>(o, "publishableKey");
    r.auth_token = field<std::string>(o, "authToken");
    r.org_id = field<std::string>(o, "orgId");
    r.grant_token = field<std::optional<std::string>>(o, "grantToken");
    r.cancel_key = field<std::optional<std::string>>(o, "cancelKey");
    return r;
}

}  // namespace ondrel::json
