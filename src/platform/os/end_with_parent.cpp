#include "platform/os/end_with_parent.hpp"

#include <sys/prctl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <string_view>

namespace ondrel {

void end_with_parent_if_asked() {
    const char* asked = std::getenv("ONDREL_END_WITH_PARENT");
    if (asked == nullptr || std::string_view(asked) != "1") return;
    const pid_t parent = getppid();
    if (prctl(PR_SET_PDEATHSIG, SIGTERM) != 0) return;
    // The parent may have ended before the request took hold.
    if (getppid() != parent) std::raise(SIGTERM);
}

}  // namespace ondrel
