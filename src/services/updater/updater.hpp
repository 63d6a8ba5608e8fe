#pragma once
// Self-update of the program. The feed answers 204 (nothing new) or {version, pub_date, notes, url,
// signature}; only a strictly newer version is offered. The artifact is the program's executable
// itself: it is downloaded into a hidden file beside the running executable, its minisign signature
// is verified against the configured key, and only then is it made executable and renamed over the
// old one (one atomic step on the same file system). Anything that fails leaves the old program
// untouched and removes the partial file. The new program runs after a restart.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/http/http_fetch.hpp"
#include "services/app_error.hpp"
#include "services/updater/minisign.hpp"
#include "services/updater/semver.hpp"

namespace ondrel::updater {

struct UpdaterSettings {
    std::string endpoint;        // with {{target}}, {{arch}} and {{current_version}}
    std::string pubkey;          // base64 of a minisign public-key file
    std::string current_version;
    std::string target = "linux";
    std::string arch = "x86_64";
    std::filesystem::path install_target;  // the executable that an update replaces
    FetchLimits feed_limits{1 << 20, std::chrono::seconds(30)};
    FetchLimits download_limits{std::size_t{512} << 20, std::chrono::seconds(1800)};
};

struct UpdateOffer {
    std::string version;
    std::string current_version;
    std::string pub_date;
    std::string notes;
    std::string url;
    std::string signature;
};

// A downloaded, verified file waiting beside its target; removed unless installed.
class StagedUpdate {
public:
    StagedUpdate(std::filesystem::path staged, std::filesystem::path target)
        : staged_(std::move(staged)), target_(std::move(target)) {}
    ~StagedUpdate();
    StagedUpdate(StagedUpdate&& other) noexcept;
    StagedUpdate& operator=(StagedUpdate&&) = delete;
    StagedUpdate(const StagedUpdate&) = delete;

    Status install();
    const std::filesystem::path& staged_path() const { return staged_; }

private:
    std::filesystem::path staged_;
    std::filesystem::path target_;
};

// The feed address with the placeholders filled in.
std::string feed_url(const UpdaterSettings& settings);

// Reads a feed answer; nullopt for 204 or a version that is not newer than the running one.
Result<std::optional<UpdateOffer>> read_feed_answer(long status, const std::string& body, const std::string& current_version);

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
