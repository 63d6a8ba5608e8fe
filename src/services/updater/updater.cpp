/*
 * Asks the feed for a newer release and turns an offer into a verified file that can replace the
 * program. A caller runs check, passes the offer to download and calls install on the result; the
 * program file is not replaced before that last step. The StagedUpdate that download returns owns
 * both the file and its lock, and its destructor deletes the file unless install succeeded.
 */
#include "services/updater/updater.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <spdlog/spdlog.h>
#include <nlohmann/json.hpp>

#include "base/json/bounded.hpp"
#include "platform/fs/atomic_replace.hpp"
#include "services/updater/release_binding.hpp"
#include "services/updater/staging_files.hpp"

namespace ondrel::updater {

namespace {

// The search resumes behind the inserted text, so a replacement that contains `from` is not
// expanded again. `from` must not be empty, since an empty text matches at every position.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (auto pos = s.find(from); pos != std::string::npos; pos = s.find(from, pos + to.size())) {
        s.replace(pos, from.size(), to);
    }
}

// A JSON null counts as absent. An absent optional field becomes an empty string, while a value of
// another type is an error even for an optional field.
Result<std::string> text_field(const nlohmann::json& j, const char* name, bool required) {
    const auto it = j.find(name);
    if (it == j.end() || it->is_null()) {
        if (required) return fail(AppError::serialization(std::string("The update feed has no `") + name + "`"));
        return std::string();
    }
    if (!it->is_string())
        return fail(AppError::serialization(std::string("The update feed's `") + name + "` is not a text"));
    return it->get<std::string>();
}

}  // namespace

std::string feed_url(const UpdaterSettings& settings) {
    std::string url = settings.endpoint;
    replace_all(url, "{{target}}", settings.target);
    replace_all(url, "{{arch}}", settings.arch);
    replace_all(url, "{{current_version}}", settings.current_version);
    return url;
}

// Needs no network, as status and body are passed in. An error means an unusable answer; an empty
// optional means there is nothing to install.
Result<std::optional<UpdateOffer>> read_feed_answer(long status, const std::string& body,
                                                    const std::string& current_version) {
    if (status == 204) return std::optional<UpdateOffer>{};
    if (status < 200 || status > 299) {
        return fail(AppError::network("The update server answered with status " + std::to_string(status)));
    }
    // Nesting depth is checked on the raw text, before the parser builds anything from it.
    if (!json::text_within_depth(body)) return fail(AppError::serialization("The update feed is not valid JSON"));
    nlohmann::json j;
    try {
        j = nlohmann::json::parse(body);
    } catch (const nlohmann::json::exception&) {
        return fail(AppError::serialization("The update feed is not valid JSON"));
    }
    if (!j.is_object()) return fail(AppError::serialization("The update feed is not an object"));
    UpdateOffer offer;
    offer.current_version = current_version;
    // Each row pairs a member of the offer with its feed name and whether it must be present; the
    // first bad field ends the reading.
    for (auto [field, name, required] :
         {std::tuple{&offer.version, "version", true}, std::tuple{&offer.url, "url", true},
          std::tuple{&offer.signature, "signature", true}, std::tuple{&offer.pub_date, "pub_date", false},
          std::tuple{&offer.notes, "notes", false}}) {
        auto v = text_field(j, name, required);
        if (!v) return fail(v.error());
        *field = std::move(*v);
    }
    const auto offered = SemVer::parse(offer.version);
    const auto running = SemVer::parse(current_version);
    if (!offered)
        return fail(AppError::serialization("The update feed's version `" + offer.version + "` is not a version"));
    if (!running)
        return fail(AppError::serialization("The running version `" + current_version + "` is not a version"));
    // Equal versions give no offer either. With 1.2.0 running, 1.2.0-beta.1 is older and
    // 1.2.0+build.5 is equal, so neither is offered; with 1.2.0-beta.1 running, 1.2.0 is.
    if (!(*running < *offered)) return std::optional<UpdateOffer>{};
    if (!offer.url.starts_with("https://") && !offer.url.starts_with("http://")) {
        return fail(AppError::serialization("The update feed's url is not an http or https address"));
    }
    return std::optional<UpdateOffer>(std::move(offer));
}

Result<std::optional<UpdateOffer>> Updater::check() const {
    if (settings_.endpoint.empty()) return fail(AppError::network("The updater has no endpoint configured"));
    auto answer = http_get(feed_url(settings_), settings_.feed_limits);
    if (!answer) return fail(answer.error());
    return read_feed_answer(answer->status, answer->body, settings_.current_version);
}

Result<StagedUpdate> Updater::download(const UpdateOffer& offer) const {
    // The key, the signature and what it was made for are checked before anything is written: a
    // signature for another release is refused without downloading it.
    auto key = parse_public_key(settings_.pubkey);
    if (!key) return fail(key.error());
    auto sig = parse_signature(offer.signature);
    if (!sig) return fail(sig.error());
    if (auto ok = verify_trusted_comment(*key, *sig); !ok) return fail(ok.error());
    if (auto ok = check_release_binding(sig->trusted_comment, offer.version, offer.url); !ok) {
        spdlog::warn("refusing update {}: {}", offer.version, ok.error().message());
        return fail(ok.error());
    }
    if (settings_.install_target.empty())
        return fail(AppError::io("The updater does not know which program to replace"));

    auto file = create_staging_file(settings_.install_target);
    if (!file) return fail(file.error());
    // The number is taken before the descriptor moves into `staged`, and stays valid because
    // `staged` keeps it open.
    const int fd = file->fd.get();
    // From here on every early return deletes the partial file through the destructor of `staged`.
    StagedUpdate staged(file->path, settings_.install_target, std::move(file->fd));
    Status written = http_download(offer.url, fd, settings_.download_limits);
    // fsync runs only after a complete download, so its errno cannot hide a download error.
    if (written && ::fsync(fd) != 0) written = fail(AppError::from_errno(errno));
    if (!written) return fail(written.error());
    if (auto v = verify_file(*key, *sig, staged.staged_path()); !v) {
        spdlog::warn("refusing update {}: {}", offer.version, v.error().message());
        return fail(v.error());
    }
    return staged;
}

std::size_t sweep_unfinished_downloads(const std::filesystem::path& install_target) {
    if (install_target.empty()) return 0;
    return sweep_stale_staging_files(install_target);
}

// A moved-from path has no specified value. Clearing it leaves one object that deletes the file,
// not two.
StagedUpdate::StagedUpdate(StagedUpdate&& other) noexcept
    : staged_(std::move(other.staged_)), target_(std::move(other.target_)), fd_(std::move(other.fd_)) {
    other.staged_.clear();
}

StagedUpdate::~StagedUpdate() {
    if (!staged_.empty()) ::unlink(staged_.c_str());
}

// If a step fails, staged_ keeps its path, so the destructor still removes the file.
Status StagedUpdate::install() {
    if (staged_.empty()) return fail(AppError::io("The update was already installed"));
    // The file was created with mode 0600 and becomes executable only here, after download has
    // verified it.
    if (::fchmod(fd_.get(), 0755) != 0) return fail(AppError::from_errno(errno));
    if (auto r = commit_staged_file(staged_, target_); !r) return r;
    // The name only: the log keeps no full paths.
    spdlog::info("update installed over the program file {}", target_.filename().string());
    // An empty path marks the update as installed: the destructor deletes nothing and a second
    // install is refused.
    staged_.clear();
    // Releases the lock, and also the write access: Linux does not execute a file that is still
    // open for writing.
    fd_.close_now();
    return {};
}

}  // namespace ondrel::updater
