// Without a GPU, WebKit's accelerated mode runs on Mesa's software rasteriser: the page's process loads
// the GL driver and its compiler, compiles its shaders before the first frame and rasterises every frame
// on llvmpipe threads, which costs more than painting the page on the CPU in the first place. A desktop
// with a GPU keeps WebKit's own choice. A GPU shows as a DRM render node (Mesa, and NVIDIA with its DRM
// module) or as NVIDIA's device nodes; with neither, no GL this process could reach is hardware.

#include "platform/shell/gtk/rendering_policy.hpp"

#include <filesystem>
#include <system_error>

#include <spdlog/spdlog.h>

namespace ondrel::gtk {

namespace {

bool has_gpu_device() {
    namespace fs = std::filesystem;
    std::error_code ec;
    for (fs::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().filename().string().starts_with("renderD")) return true;
    }
    return fs::exists("/dev/nvidiactl", ec);
}

}  // namespace

void apply_rendering_policy(WebKitSettings* settings) {
    static const bool gpu = [] {
        const bool found = has_gpu_device();
        if (!found) spdlog::info("no GPU device: pages are painted on the CPU");
        return found;
    }();
    if (!gpu) webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

}  // namespace ondrel::gtk
