#include "platform/fs/folder_watch.hpp"

#include <fcntl.h>
#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <mutex>
#include <string>

#include "platform/fs/path_components.hpp"

namespace ondrel {

namespace {
// A folder's own change: moved or removed. Not its attributes: a watch for those would also report every
// entry inside (the system marks each of them at once, a thousand entries taking a millisecond), and the
// one change of the folder they would tell (its link count falls when another folder is renamed over it)
// leaves it dead, as a removal does: only an empty folder can be replaced. Events about entries inside carry
// their name and are passed over.
constexpr unsigned kFolderEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;
// A folder above can only be moved or removed: one that holds a watched folder is never empty, so no other
// folder can be renamed over it.
constexpr unsigned kAboveEvents = IN_MOVE_SELF | IN_DELETE_SELF | IN_ONLYDIR | IN_MASK_ADD;

// Emptied inotify instances kept for the next watch; a few, for runs side by side.
constexpr std::size_t kSpareInstances = 4;
std::mutex spare_mutex;
std::vector<UniqueFd> spare_instances;

UniqueFd take_instance() {
    {
        std::lock_guard lock(spare_mutex);
        if (!spare_instances.empty()) {
            UniqueFd fd = std::move(spare_instances.back());
            spare_instances.pop_back();
            return fd;
        }
    }
    return UniqueFd(::inotify_init1(IN_NONBLOCK | IN_CLOEXEC));
}

void give_back_instance(UniqueFd fd) {
    std::lock_guard lock(spare_mutex);
    if (spare_instances.size() < kSpareInstances) spare_instances.push_back(std::move(fd));
}

// Reads everything queued; false when reading failed.
bool discard_queued(int fd) {
    alignas(inotify_event) char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        return n < 0 && errno == EAGAIN;
    }
}
}  // namespace

std::unique_ptr<FolderWatch> FolderWatch::open() {
    UniqueFd changes = take_instance();
    if (!changes.valid()) return nullptr;
    // Polled, the mount table reports each change once; the count starts from its state at the open.
    UniqueFd mounts(::open("/proc/self/mountinfo", O_RDONLY | O_CLOEXEC));
    if (!mounts.valid()) return nullptr;
    return std::unique_ptr<FolderWatch>(new FolderWatch(std::move(changes), std::move(mounts)));
}

FolderWatch::~FolderWatch() {
    // Every watch removed (one the system dropped already is refused, and is gone all the same), and then
    // what they queued, each removal's notice included: the instance starts the next watch empty and quiet.
    for (const int wd : watches_) {
        if (::inotify_rm_watch(changes_.get(), wd) != 0 && errno != EINVAL) return;
    }
    if (discard_queued(changes_.get())) give_back_instance(std::move(changes_));
}

bool FolderWatch::add(const char* path, unsigned mask) {
    const int wd = ::inotify_add_watch(changes_.get(), path, mask);
    if (wd < 0) return false;
    watches_.push_back(wd);
    return true;
}

bool FolderWatch::watch_folder(int fd) {
    // Through the descriptor's own link: the watch lands on the folder held, whatever its path names now.
    const std::string self = "/proc/self/fd/" + std::to_string(fd);
    return add(self.c_str(), kFolderEvents);
}

bool FolderWatch::watch_above(const std::filesystem::path& path) {
    for (auto up = pathc::parent(path); up && pathc::parent(*up); up = pathc::parent(*up)) {
        if (!add(up->c_str(), kAboveEvents)) return false;
    }
    return true;
}

bool FolderWatch::drain_changes() {
    alignas(inotify_event) char buffer[4096];
    bool changed = false;
    for (;;) {
        const ssize_t n = ::read(changes_.get(), buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return changed;
        for (std::size_t at = 0; at + sizeof(inotify_event) <= static_cast<std::size_t>(n);) {
            inotify_event event;
            std::memcpy(&event, buffer + at, sizeof event);
            // Nameless events are the watched folder's own; an overflow or a watch the system dropped
            // leaves the state unknown.
            if (event.len == 0 || (event.mask & (IN_Q_OVERFLOW | IN_IGNORED | IN_UNMOUNT)) != 0) changed = true;
            at += sizeof(inotify_event) + event.len;
        }
    }
}

bool FolderWatch::quiet() {
    pollfd fds[2] = {{changes_.get(), POLLIN, 0}, {mounts_.get(), POLLPRI, 0}};
    int ready;
    do {
        ready = ::poll(fds, 2, 0);
    } while (ready < 0 && errno == EINTR);
    if (ready == 0) return true;
    if (ready < 0) return false;
    bool changed = (fds[1].revents & (POLLPRI | POLLERR)) != 0;
    if ((fds[0].revents & POLLIN) != 0 && drain_changes()) changed = true;
    return !changed;
}

}  // namespace ondrel
