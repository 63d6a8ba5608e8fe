/*
 * Ties an offered update to the release that its signature was made for: version and file name in
 * the trusted comment must equal the offered ones. No signature is checked here, so the comment
 * must be verified beforehand. The first missing or different value ends the check with its
 * reason.
 */
#include "services/updater/release_binding.hpp"

#include "services/updater/minisign.hpp"

namespace ondrel::updater {

std::optional<std::string> offered_file_name(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return std::nullopt;
    std::string_view rest = url.substr(scheme + 3);
    // Cut before the last slash is sought, because a query may hold slashes too:
    // "host/a/app.zip?x=b/c" must give "app.zip", not "c".
    rest = rest.substr(0, rest.find_first_of("?#"));
    const auto path = rest.find('/');
    // With no slash, rfind would return npos, adding 1 would wrap to 0, and the host would pass as
    // the file name.
    if (path == std::string_view::npos) return std::nullopt;
    const std::string_view name = rest.substr(rest.rfind('/') + 1);
    if (name.empty() || name == "." || name == "..") return std::nullopt;
    return std::string(name);
}

Status check_release_binding(std::string_view trusted_comment, const std::string& offered_version,
                             const std::string& offered_url) {
    const auto version = trusted_comment_field(trusted_comment, "version");
    if (!version) return fail(AppError::serialization("The update signature names no version"));
    // Compared as text, not as version numbers: "v1.2.0" and "1.2.0" do not match.
    if (*version != offered_version) {
        return fail(AppError::serialization("The update signature is for version `" + *version +
                                            "`, not the offered `" + offered_version + "`"));
    }
    const auto offered_file = offered_file_name(offered_url);
    if (!offered_file) return fail(AppError::serialization("The update feed's url names no file"));
    const auto file = trusted_comment_field(trusted_comment, "file");
    if (!file) return fail(AppError::serialization("The update signature names no file"));
    if (*file != *offered_file) {
        return fail(AppError::serialization("The update signature is for the file `" + *file + "`, not the offered `" +
                                            *offered_file + "`"));
    }
    return {};
}

}  // namespace ondrel::updater
