#include "services/pdf/page_ops/save.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <exception>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>

#include <qpdf/Pl_Flate.hh>

#include "platform/fs/entry_files.hpp"
#include "platform/fs/path_components.hpp"
#include "platform/fs/rename_no_replace.hpp"
#include "platform/random/uuid.hpp"
#include "services/pdf/page_ops/descriptor_output.hpp"
#include "services/pdf/page_ops/result_check.hpp"

namespace ondrel::pdf {

namespace {

namespace fs = std::filesystem;

// What the writer compresses itself (object streams above all; streams already compressed are copied
// as they are) is compressed at zlib's fastest level: on the real-document benchmark's 345-page manual a
// rotation's write took a fifth less time for 1.8% more bytes (0.2-1.8% over its documents). Set once,
// before any writer runs: the level is the library's, for every writer in the program.
constexpr int kFastestDeflate = 1;  // Z_BEST_SPEED

void use_fast_compression() {
    static const bool set = [] {
        Pl_Flate::setCompressionLevel(kFastestDeflate);
        return true;
    }();
    (void)set;
}

// The creation mask, read without changing it (umask() would race with other threads).
mode_t current_umask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::stoul(line.substr(6), nullptr, 8));
    }
    return 022;
}

// The folder a result is written in, opened once: the temporary file, its removal and its publication
// all go through this handle, so the folder cannot be exchanged for another between them.
struct OutputFolder {
    UniqueFd fd;
    fs::path shown;  // the folder's text, for the answered paths
};

fs::path folder_of(const fs::path& output) { return output.has_parent_path() ? output.parent_path() : fs::path("."); }

Result<OutputFolder> open_output_folder(const OutputTarget& output) {
    OutputFolder folder;
    folder.shown = folder_of(output.path);
    if (output.checked && output.checked->is_anchored()) {
        // Missing folders are made one level at a time below the checked folder, then the folder is
        // reached again from it and must be the one the checks saw when it already existed.
        const FsEntry up = output.checked->folder();
        if (const int err = create_entry_directories(up); err != 0) {
            return fail(AppError::io(fs_error_text(err)));
        }
        FsEntry::Parent parent;
        int err = output.checked->parent(parent);
        if (err == 0) err = parent.take(folder.fd);
        if (err != 0) return fail(AppError::io(fs_error_text(err)));
        return folder;
    }
    std::error_code ec;
    fs::create_directories(folder.shown, ec);
    if (ec) return fail(AppError::io(os_error_text(ec.value())));
    if (const int err = open_directory_handle(folder.shown, folder.fd); err != 0) {
        return fail(AppError::io(os_error_text(err)));
    }
    return folder;
}

// A new file ".tmp" + 6 random characters in the output folder, removed unless it was published.
class TempFile {
public:
    static Result<TempFile> create_in(const OutputFolder& folder) {
        for (int attempt = 0; attempt < 16; ++attempt) {
            const std::string id = new_uuid_v4();
            std::string name = ".tmp" + id.substr(0, 6);
            const int fd =
                ::openat(folder.fd.get(), name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0) return TempFile(folder.fd.get(), std::move(name), fd);
            if (errno != EEXIST) return fail(AppError::from_errno(errno));
        }
        return fail(AppError::from_errno(EEXIST));
    }
    TempFile(TempFile&& other) noexcept : dir_(other.dir_), name_(std::move(other.name_)), fd_(std::move(other.fd_)) {
        other.name_.clear();
    }
    TempFile& operator=(TempFile&&) = delete;
    ~TempFile() {
        close();
        if (!name_.empty()) ::unlinkat(dir_, name_.c_str(), 0);
    }

    int dir() const { return dir_; }
    const std::string& name() const { return name_; }
    int fd() const { return fd_.get(); }
    // 0 or the errno of the close.
    int close() { return fd_.close_now(); }
    void forget() { name_.clear(); }

private:
    TempFile(int dir, std::string name, int fd) : dir_(dir), name_(std::move(name)), fd_(fd) {}
    int dir_;  // owned by the OutputFolder, which outlives the temporary file
    std::string name_;
    UniqueFd fd_;
};

// The file's sync waits on the disk while the processor lets the document go and reads the result back:
// the sync runs on a thread of its own from the moment the file is written (in the PDF edit benchmark the
// sync and the read-back one after the other cost about a third of qpdf's own time for the edit). Without
// a thread the sync runs first.
class BackgroundSync {
public:
    explicit BackgroundSync(int fd) : fd_(fd) {
        try {
            thread_ = std::thread([this] { err_ = sync_now(fd_); });
        } catch (const std::system_error&) {
            err_ = sync_now(fd_);
        }
    }
    BackgroundSync(const BackgroundSync&) = delete;
    BackgroundSync& operator=(const BackgroundSync&) = delete;
    ~BackgroundSync() { wait(); }
    // 0 or the errno of the sync, once it has ended.
    int wait() {
        if (thread_.joinable()) thread_.join();
        return err_;
    }

private:
    static int sync_now(int fd) { return ::fsync(fd) == 0 ? 0 : errno; }
    int fd_;
    int err_ = 0;
    std::thread thread_;
};

// Links the finished temporary file in under the target's name, or under the next free suffixed name
// when the target is taken by then; nothing that exists is ever replaced, and every name is one of the
// opened folder.
Result<fs::path> publish(TempFile& temp, const OutputFolder& folder, const OutputTarget& target) {
    fs::path candidate = target.path;
    for (int attempt = 0; attempt < 64; ++attempt) {
        if (!candidate.has_filename() || !pathc::equal(folder_of(candidate), folder.shown)) {
            return fail(
                AppError::file_system("A free output name must stay in the output folder: " + candidate.string()));
        }
        const std::string name = candidate.filename().native();
        const int err = rename_no_replace_at(temp.dir(), temp.name().c_str(), temp.dir(), name.c_str());
        if (err == 0) {
            temp.forget();
            return candidate;
        }
        if (err != EEXIST) return fail(AppError::from_errno(err));
        if (!target.next_free_name) return fail(AppError::from_errno(err));
        auto next = target.next_free_name(target.path);
        if (!next) return fail(next.error());
        candidate = *next;
    }
    return fail(AppError::from_errno(EEXIST));
}

}  // namespace

struct WrittenDocument::Files {
    OutputFolder folder;
    TempFile temp;
    // Last, so that it has ended before the file it syncs is closed or removed.
    std::unique_ptr<BackgroundSync> sync;
};

WrittenDocument::WrittenDocument(std::unique_ptr<Files> files) : files_(std::move(files)) {}
WrittenDocument::WrittenDocument(WrittenDocument&&) noexcept = default;
WrittenDocument& WrittenDocument::operator=(WrittenDocument&&) noexcept = default;
WrittenDocument::~WrittenDocument() = default;

Result<WrittenDocument> write_document(QPDF& doc, const OutputTarget& output, const WriterSettings& settings) {
    auto folder = open_output_folder(output);
    if (!folder) return fail(folder.error());
    auto temp = TempFile::create_in(*folder);
    if (!temp) return fail(temp.error());
    auto files =
        std::make_unique<WrittenDocument::Files>(WrittenDocument::Files{std::move(*folder), std::move(*temp), nullptr});
    DescriptorPipeline out(files->temp.fd());
    use_fast_compression();
    try {
        QPDFWriter writer(doc);
        writer.setOutputPipeline(&out);
        if (settings) settings(writer);
        writer.write();
    } catch (const std::exception& e) {
        return fail(AppError::file_system(e.what()));
    }
    if (const int err = out.flush(); err != 0) return fail(AppError::file_system(os_error_text(err)));
    // The usual mode of new files rather than the temporary file's 0600, then the sync, which goes on
    // while the caller lets the document go and the result is read back.
    if (::fchmod(files->temp.fd(), 0666 & ~current_umask()) != 0) return fail(AppError::from_errno(errno));
    files->sync = std::make_unique<BackgroundSync>(files->temp.fd());
    return WrittenDocument(std::move(files));
}

Status check_result(WrittenDocument& written, const PlannedResult& planned) {
    return check_written(written.files().temp.fd(), planned);
}

Result<fs::path> publish_synced(WrittenDocument written, const OutputTarget& output) {
    auto& [folder, temp, sync] = written.files();
    if (const int err = sync->wait(); err != 0) return fail(AppError::from_errno(err));
    if (const int err = temp.close(); err != 0) return fail(AppError::file_system(os_error_text(err)));
    return publish(temp, folder, output);
}

Result<fs::path> publish_checked(WrittenDocument written, const OutputTarget& output, const PlannedResult& planned) {
    if (auto checked = check_result(written, planned); !checked) return fail(checked.error());
    return publish_synced(std::move(written), output);
}

void remove_published(const OutputTarget& output, const fs::path& written) {
    if (!written.has_filename()) return;
    if (output.checked && output.checked->is_anchored()) {
        remove_entry_file(output.checked->with_name(written.filename().native(), written));
        return;
    }
    std::error_code ignored;
    fs::remove(written, ignored);
}

}  // namespace ondrel::pdf
