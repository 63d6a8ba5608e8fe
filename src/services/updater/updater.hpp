#pragma once
// Self-update of the program. The feed answers 204 (nothing new) or {version, pub_date, notes, url,
// signature}; only a strictly newer version is offered. The signature's trusted comment must name the
// offered version and the file the url names, so a feed cannot pass off an older signed build as a
// newer one. The artifact is the program's executable itself: it is downloaded into a hidden, locked
// file beside the running executable (a download that stops sending fails), its minisign signature is
// verified against the configured key, and only then is it made executable and renamed over the old
// one (one atomic step on the same file system). Anything that fails leaves the old program untouched
// and removes the partial file; one left by a killed process is swept at the next start. The new
// program runs after a restart.

#include <filesystem>
#include <optional>
#include <string>

#include "base/app_error.hpp"
#include "platform/fs/unique_fd.hpp"
#include "platform/http/http_fetch.hpp"
#include "services/updater/minisign.hpp"
#include "services/updater/semver.hpp"

namespace ondrel::updater {

struct UpdaterSettings {
    std::string endpoint;  // with {{target}}, {{arch}} and {{current_version}}
    std::string pubkey;    // base64 of a minisign public-key file
    std::string current_version;
    std::string target = "linux";
    std::string arch = "x86_64";
    std::filesystem::path install_target;  // the executable that an update replaces
    FetchLimits feed_limits{1 << 20, std::chrono::seconds(30)};
    FetchLimits download_limits{std::size_t{512} << 20, std::chrono::seconds(1800), std::chrono::seconds(60)};
};

struct UpdateOffer {
    std::string version;
    std::string current_version;
    std::string pub_date;
    std::string notes;
    std::string url;
    std::string signature;
};

// A downloaded, verified file waiting beside its target, locked while it is held; removed unless installed.
class StagedUpdate {
public:
    StagedUpdate(std::filesystem::path staged, std::filesystem::path target, UniqueFd fd)
        : staged_(std::move(staged)), target_(std::move(target)), fd_(std::move(fd)) {}
    ~StagedUpdate();
    StagedUpdate(StagedUpdate&& other) noexcept;
    StagedUpdate& operator=(StagedUpdate&&) = delete;
    StagedUpdate(const StagedUpdate&) = delete;

    Status install();
    const std::filesystem::path& staged_path() const { return staged_; }

private:
    std::filesystem::path staged_;
    std::filesystem::path target_;
    UniqueFd fd_;  // holds the lock that keeps a start-up sweep away
};

// The feed address with the placeholders filled in.
std::string feed_url(const UpdaterSettings& settings);

// Reads a feed answer; nullopt for 204 or a version that is not newer than the running one.
Result<std::optional<UpdateOffer>> read_feed_answer(long status, const std::string& body,
                                                    const std::string& current_version);

// Removes what killed downloads left beside `install_target`; run once at start.
std::size_t sweep_unfinished_downloads(const std::filesystem::path& install_target);

class Updater {
public:
    explicit Updater(UpdaterSettings settings) : settings_(std::move(settings)) {}

    Result<std::optional<UpdateOffer>> check() const;
    // Downloads and verifies; the result is the verified file, not yet installed.
    Result<StagedUpdate> download(const UpdateOffer& offer) const;

    const UpdaterSettings& settings() const { return settings_; }

private:
    UpdaterSettings settings_;
};

}  // namespace ondrel::updater
