#include "platform/fs/trash_at.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <expected>
#include <memory>
#include <string>

#include <fmt/format.h>

#include "platform/fs/beneath.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/rename_no_replace.hpp"
#include "platform/fs/unique_fd.hpp"

namespace ondrel {

namespace {

int ensure_private_folder(int at, const char* name, UniqueFd& out) {
    if (::mkdirat(at, name, 0700) != 0 && errno != EEXIST) return errno;
    const int fd = ::openat(at, name, O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return errno;
    out = UniqueFd(fd);
    return 0;
}

std::string deletion_date() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S", &local);
    return text;
}

// "[Trash Info]" with the escaped original path, as the desktop's file managers read it back.
std::string info_text(const std::filesystem::path& original) {
    std::unique_ptr<char, decltype(&g_free)> escaped(g_uri_escape_string(original.c_str(), "/", FALSE), &g_free);
    return fmt::format("[Trash Info]\nPath={}\nDeletionDate={}\n", escaped.get(), deletion_date());
}

int write_all(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        done += static_cast<std::size_t>(n);
    }
    return ::fsync(fd) == 0 ? 0 : errno;
}

// "name", then "name.2", "name.3", ... before the extension, as the desktop trash names duplicates.
std::string trashed_name(const std::string& name, int n) {
    if (n == 1) return name;
    const auto dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return fmt::format("{}.{}", name, n);
    return fmt::format("{}.{}{}", name.substr(0, dot), n, name.substr(dot));
}

// Moves `name` of `dir` under files/ of a trash whose info/ gets the record of `recorded` first. Never
// deletes and never replaces anything; 0 or an errno value.
int move_into_trash(int dir, const char* name, int files, int info, const std::filesystem::path& recorded) {
    const std::string text = info_text(recorded);
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = trashed_name(name, n);
        const std::string info_name = trashed + ".trashinfo";
        // The info file claims the name first: a name whose info file exists is someone else's.
        UniqueFd record(::openat(info, info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.valid()) {
            if (errno == EEXIST) continue;
            return errno;
        }
        if (const int err = write_all(record.get(), text); err != 0) {
            ::unlinkat(info, info_name.c_str(), 0);
            return err;
        }
        const int err = rename_no_replace_at(dir, name, files, trashed.c_str());
        if (err == 0) return 0;
        ::unlinkat(info, info_name.c_str(), 0);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

// Why a top-directory trash cannot be used: the delete is refused with this text and nothing moves.
struct Refusal {
    std::string why;
};

// A folder of the trash, created when missing: it must be a folder (never a link), on the item's file
// system, owned by this user and writable by no one else.
std::expected<UniqueFd, Refusal> owned_trash_folder(int at, const std::string& name, dev_t dev,
                                                    const std::string& shown) {
    if (::mkdirat(at, name.c_str(), 0700) != 0 && errno != EEXIST) {
        return std::unexpected(Refusal{fmt::format("{} cannot be created: {}", shown, os_error_text(errno))});
    }
    UniqueFd fd(::openat(at, name.c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (!fd.valid()) {
        const int err = errno;
        struct stat own {};
        if (::fstatat(at, name.c_str(), &own, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(own.st_mode)) {
            return std::unexpected(Refusal{fmt::format("{} is a symbolic link", shown)});
        }
        return std::unexpected(Refusal{fmt::format("{} cannot be opened as a folder: {}", shown, os_error_text(err))});
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0)
        return std::unexpected(Refusal{fmt::format("{}: {}", shown, os_error_text(errno))});
    if (st.st_uid != ::geteuid() || (st.st_mode & (S_IWGRP | S_IWOTH)) != 0) {
        return std::unexpected(Refusal{fmt::format("{} is not a private folder of this user", shown)});
    }
    if (st.st_dev != dev) return std::unexpected(Refusal{fmt::format("{} is on another file system", shown)});
    return fd;
}

// The top folder of the file system that holds `dir` (device `dev`): the last folder reached by ".."
// before the device changes or the root is met. Found from the handle, never by a path.
std::expected<UniqueFd, Refusal> top_folder_of(int dir, dev_t dev) {
    UniqueFd current(::openat(dir, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!current.valid()) return std::unexpected(Refusal{os_error_text(errno)});
    for (int depth = 0; depth < 4096; ++depth) {
        struct stat here {};
        if (::fstat(current.get(), &here) != 0) return std::unexpected(Refusal{os_error_text(errno)});
        UniqueFd up(::openat(current.get(), "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
        if (!up.valid()) return std::unexpected(Refusal{os_error_text(errno)});
        struct stat above {};
        if (::fstat(up.get(), &above) != 0) return std::unexpected(Refusal{os_error_text(errno)});
        if (above.st_dev != dev || (above.st_ino == here.st_ino && above.st_dev == here.st_dev)) return current;
        current = std::move(up);
    }
    return std::unexpected(Refusal{"its file system's top folder is too deep"});
}

// The trash of the top folder `top`: `.Trash/$uid` when `.Trash` is a sticky folder (and not a link),
// else `.Trash-$uid`. Each opened without following a link.
std::expected<UniqueFd, Refusal> top_trash_folder(int top, dev_t dev, const std::filesystem::path& top_path) {
    const std::string uid = std::to_string(::geteuid());
    struct stat shared {};
    if (::fstatat(top, ".Trash", &shared, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(shared.st_mode) &&
        (shared.st_mode & S_ISVTX) != 0 && shared.st_dev == dev) {
        UniqueFd admin(::openat(top, ".Trash", O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (admin.valid() && identity_of(admin.get()) == FileIdentity{shared.st_dev, shared.st_ino}) {
            auto own = owned_trash_folder(admin.get(), uid, dev, pathc::join(top_path / ".Trash", uid).string());
            if (own) return own;
        }
        // A shared trash that cannot be used leaves the user's own one.
    }
    return owned_trash_folder(top, ".Trash-" + uid, dev, (top_path / (".Trash-" + uid)).string());
}

Result<void> refused(const Refusal& r) {
    return fail(AppError::io("the trash of its file system cannot be used safely, so nothing was moved: " + r.why));
}

}  // namespace

std::filesystem::path home_trash_folder() { return std::filesystem::path(g_get_user_data_dir()) / "Trash"; }

std::optional<Result<void>> trash_entry_at(int dir, const char* name, const std::filesystem::path& original) {
    struct stat item {};
    if (::fstatat(dir, name, &item, AT_SYMLINK_NOFOLLOW) != 0) return fail(AppError::from_errno(errno));

    const auto data_home = std::filesystem::path(g_get_user_data_dir());
    std::error_code ec;
    std::filesystem::create_directories(data_home, ec);
    UniqueFd data(::open(data_home.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (!data.valid()) return fail(AppError::from_errno(errno));
    UniqueFd trash, files, info;
    if (const int err = ensure_private_folder(data.get(), "Trash", trash); err != 0)
        return fail(AppError::from_errno(err));
    if (const int err = ensure_private_folder(trash.get(), "files", files); err != 0)
        return fail(AppError::from_errno(err));
    if (const int err = ensure_private_folder(trash.get(), "info", info); err != 0)
        return fail(AppError::from_errno(err));
    struct stat files_st {};
    if (::fstat(files.get(), &files_st) != 0) return fail(AppError::from_errno(errno));
    if (files_st.st_dev != item.st_dev) return std::nullopt;

    if (const int err = move_into_trash(dir, name, files.get(), info.get(), original); err != 0) {
        return fail(AppError::from_errno(err));
    }
    return Result<void>{};
}

Result<void> trash_entry_in_top_folder(int dir, const char* name, const std::filesystem::path& original) {
    struct stat item {};
    if (::fstatat(dir, name, &item, AT_SYMLINK_NOFOLLOW) != 0) return fail(AppError::from_errno(errno));
    struct stat folder {};
    if (::fstat(dir, &folder) != 0) return fail(AppError::from_errno(errno));
    // A mount point is no entry a rename can take away.
    if (folder.st_dev != item.st_dev) return refused({"it is the top folder of a file system"});
    auto top = top_folder_of(dir, item.st_dev);
    if (!top) return refused(top.error());
    const auto top_path = path_of_opened(top->get());
    if (!top_path) return refused({"its file system's top folder has no path"});
    auto trash = top_trash_folder(top->get(), item.st_dev, *top_path);
    if (!trash) return refused(trash.error());
    const auto trash_path = path_of_opened(trash->get()).value_or(*top_path);
    auto files = owned_trash_folder(trash->get(), "files", item.st_dev, (trash_path / "files").string());
    if (!files) return refused(files.error());
    auto info = owned_trash_folder(trash->get(), "info", item.st_dev, (trash_path / "info").string());
    if (!info) return refused(info.error());
    // A top folder's trash records where the item was relative to that folder.
    const auto relative = pathc::relative_to(original, *top_path);
    const std::filesystem::path recorded = relative && !relative->empty() ? *relative : original;
    const int err = move_into_trash(dir, name, files->get(), info->get(), recorded);
    if (err == EXDEV) return refused({"the item cannot be renamed into it (os error 18)"});
    if (err != 0) return fail(AppError::from_errno(err));
    return {};
}

}  // namespace ondrel
