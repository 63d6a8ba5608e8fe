#include "platform/shell/gtk/page_painting.hpp"

#include <cstdlib>
#include <system_error>

#include "platform/os/own_environment.hpp"

namespace ondrel::gtk {

namespace {

// A GPU shows as a DRM render node (Mesa's drivers, and NVIDIA's with its DRM module) or as NVIDIA's own
// control node; with neither, no GL this process can reach is hardware.
bool has_gpu_device(const std::filesystem::path& devices) {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it(devices / "dri", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return fs::exists(devices / "nvidiactl", ec);
}

}  // namespace

PagePainting choose_page_painting(const std::filesystem::path& devices) {
    if (std::getenv(kCpuPaintingVariable) != nullptr) return PagePainting::given;
    if (has_gpu_device(devices)) return PagePainting::webkit_choice;
    set_own_variable(kCpuPaintingVariable, "1");
    return PagePainting::cpu;
}

}  // namespace ondrel::gtk
