/*
 * Stands between code that uses an FsSystem and the real calls: an override asks its callback if a
 * test has set one, and otherwise passes the call on to the base class. Callbacks get the paths
 * from FsEntry::shown() instead of the entries themselves. on_copy and on_remove each answer for
 * two overrides, so one script covers both ways to copy or to remove a file.
 */
#pragma once
// The real Linux system calls, each replaceable by a test with a scripted answer.

#include <functional>

#include "platform/fs/fs_system.hpp"

namespace ondrel::testing {

// The callbacks are looked at anew on each call, so a test can set or clear one between two steps.
class ScriptedFsSystem : public FsSystem {
public:
    std::function<bool(const std::filesystem::path&)> on_exists;
    std::function<PresenceAnswer(const std::filesystem::path&)> on_presence;
    std::function<ExclusiveProbe(const std::filesystem::path&)> on_probe_exclusive;
    std::function<std::optional<std::uint32_t>(const std::filesystem::path&)> on_placeholder_attributes;
    // The suffix is needed because a data member cannot share its name with the
    // on_network_filesystem() override.
    std::function<bool(const std::filesystem::path&)> on_network_filesystem_fn;
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> on_rename;
    // Its result goes back to the caller unchanged. 0 means success, as the check before
    // after_copy shows.
    std::function<int(const std::filesystem::path&, const std::filesystem::path&)> on_copy;
    std::function<int(const std::filesystem::path&)> on_remove;
    // Runs after a real copy of a move's source succeeded (the source still open).
    std::function<void(const std::filesystem::path& from, const std::filesystem::path& to)> after_copy;
    std::function<int(const std::filesystem::path&)> on_create_directories;
    std::function<Result<void>(const std::filesystem::path&)> on_trash;

    // The scripts answer by path: no call may bypass them.
    bool direct_calls() const override { return false; }
    bool exists(const FsEntry& p) override { return on_exists ? on_exists(p.shown()) : FsSystem::exists(p); }
    PresenceAnswer presence(const FsEntry& p) override {
        return on_presence ? on_presence(p.shown()) : FsSystem::presence(p);
    }
    ExclusiveProbe probe_exclusive(const FsEntry& p) override {
        return on_probe_exclusive ? on_probe_exclusive(p.shown()) : FsSystem::probe_exclusive(p);
    }
    std::optional<std::uint32_t> placeholder_attributes(const FsEntry& p) override {
        return on_placeholder_attributes ? on_placeholder_attributes(p.shown()) : FsSystem::placeholder_attributes(p);
    }
    bool on_network_filesystem(const FsEntry& p) override {
        return on_network_filesystem_fn ? on_network_filesystem_fn(p.shown()) : FsSystem::on_network_filesystem(p);
    }
    int rename_no_replace(const FsEntry& a, const FsEntry& b) override {
        return on_rename ? on_rename(a.shown(), b.shown()) : FsSystem::rename_no_replace(a, b);
    }
    int copy_file_exclusive(const FsEntry& a, const FsEntry& b) override {
        return on_copy ? on_copy(a.shown(), b.shown()) : FsSystem::copy_file_exclusive(a, b);
    }
    // With on_copy set, the open source is not used and after_copy does not run. Otherwise
    // after_copy runs only when the copy returned 0, and before the caller learns of it, so a test
    // can change either file between the copy and the caller's next step.
    int copy_source_exclusive(const FsEntry& a, CopySource& source, const FsEntry& b) override {
        if (on_copy) return on_copy(a.shown(), b.shown());
        const int err = FsSystem::copy_source_exclusive(a, source, b);
        if (err == 0 && after_copy) after_copy(a.shown(), b.shown());
        return err;
    }
    int remove_file(const FsEntry& p) override { return on_remove ? on_remove(p.shown()) : FsSystem::remove_file(p); }
    // The copied state is not handed to on_remove, so a script cannot tell this removal from a
    // plain one.
    int remove_copied_file(const FsEntry& p, const CopiedState& copied) override {
        return on_remove ? on_remove(p.shown()) : FsSystem::remove_copied_file(p, copied);
    }
    int create_directories(const FsEntry& p) override {
        return on_create_directories ? on_create_directories(p.shown()) : FsSystem::create_directories(p);
    }
    Result<void> move_to_trash(const FsEntry& p) override {
        return on_trash ? on_trash(p.shown()) : FsSystem::move_to_trash(p);
    }
};

}  // namespace ondrel::testing
