#pragma once
// A picture a page holds by handle, for menu items and tray icons.

#include <memory>

#include "app/shell_services/resource_table.hpp"
#include "platform/shell/shell.hpp"

namespace ondrel {

// Above this a picture is refused: a menu or tray icon needs a few thousand pixels, not a poster.
inline constexpr std::uint64_t kMaxImagePixels = std::uint64_t{4096} * 4096;

struct ImageResource final : Resource {
    explicit ImageResource(RgbaImage i) : image(std::make_shared<const RgbaImage>(std::move(i))) {}
    std::shared_ptr<const RgbaImage> image;
};

}  // namespace ondrel
