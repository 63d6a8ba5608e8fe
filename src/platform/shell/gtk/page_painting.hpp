#pragma once
// How WebKit's processes paint the pages. Where the machine has no GPU, WebKit's own choice paints with
// Skia through Mesa's software GL, which compiles its shaders on the CPU at every start before the first
// frame and then rasterises through that GL: painting with Skia on the CPU itself is much quicker there.
// Compositing stays as it is. A machine with a GPU keeps WebKit's own choice.

#include <filesystem>

namespace ondrel::gtk {

enum class PagePainting {
    webkit_choice,  // a GPU device is there
    cpu,            // none is: Skia paints on the CPU
    given,          // the environment already names a choice, and it is left as it is
};

// The variable WebKit reads in each of its processes, once.
inline constexpr const char* kCpuPaintingVariable = "WEBKIT_SKIA_ENABLE_CPU_RENDERING";

// Decides from the device nodes under `devices` and sets the choice as this program's own variable (see
// platform/os/own_environment.hpp). Call before any thread starts and before the first web view.
PagePainting choose_page_painting(const std::filesystem::path& devices = "/dev");

}  // namespace ondrel::gtk
