#include "platform/fs/trash_at.hpp"

#include <fcntl.h>
#include <glib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>
#include <memory>
#include <string>

#include <fmt/format.h>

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
    if (const int err = ensure_private_folder(data.get(), "Trash", trash); err != 0) return fail(AppError::from_errno(err));
    if (const int err = ensure_private_folder(trash.get(), "files", files); err != 0) return fail(AppError::from_errno(err));
    if (const int err = ensure_private_folder(trash.get(), "info", info); err != 0) return fail(AppError::from_errno(err));
    struct stat files_st {};
    if (::fstat(files.get(), &files_st) != 0) return fail(AppError::from_errno(errno));
    if (files_st.st_dev != item.st_dev) return std::nullopt;

    const std::string text = info_text(original);
    for (int n = 1; n < 10000; ++n) {
        const std::string trashed = trashed_name(name, n);
        const std::string info_name = trashed + ".trashinfo";
        // The info file claims the name first: a name whose info file exists is someone else's.
        UniqueFd record(::openat(info.get(), info_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600));
        if (!record.valid()) {
            if (errno == EEXIST) continue;
            return fail(AppError::from_errno(errno));
        }
        if (const int err = write_all(record.get(), text); err != 0) {
            ::unlinkat(info.get(), info_name.c_str(), 0);
            return fail(AppError::from_errno(err));
        }
        const int err = rename_no_replace_at(dir, name, files.get(), trashed.c_str());
        if (err == 0) return Result<void>{};
        ::unlinkat(info.get(), info_name.c_str(), 0);
        if (err == EEXIST) continue;
        return fail(AppError::from_errno(err));
    }
    return fail(AppError::from_errno(EEXIST));
}

}  // namespace ondrel
