// Pictures made from the page's pixels, from encoded bytes or from a picture file, held by handle.

#include <fstream>
#include <iterator>

#include "app/app_context.hpp"
#include "app/shell_services/core_services.hpp"
#include "app/shell_services/image_resource.hpp"
#include "app/shell_services/service_args.hpp"

namespace ondrel {

using json::Json;

namespace {

// 32 × 1,048,576 = 33,554,432 bytes, the 32 MiB of the error text below. It limits the encoded
// file; the decoded picture has its own limit in pixels.
constexpr std::uintmax_t kMaxImageFileBytes = 32u << 20;

std::vector<std::uint8_t> bytes_arg(const ServiceArgs& a, const char* name) {
    return a.get<std::vector<std::uint8_t>>(name);
}

// The common end of the three commands that make a picture: it is stored under the calling
// window's label and the page receives the handle. A failed decode passes through as the error
// value.
ServiceResult held(ServiceCallContext& ctx, ShellServiceState& state, Result<RgbaImage> image) {
    if (!image) return std::unexpected(service_error(image.error()));
    return Json(state.resources.add(ctx.window_label, std::make_shared<ImageResource>(std::move(*image))));
}

Result<std::vector<std::uint8_t>> read_picture_file(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code ec;
    // The empty test comes first because front() needs at least one character.
    if (path.empty() || path.front() != '/')
        return fail(AppError::path_validation("The path must be absolute: " + path));
    // Follows symbolic links, so a link to a regular file is accepted. Folders and pipes are
    // refused before the open, which could block on a pipe.
    const auto status = fs::status(path, ec);
    if (ec || !fs::is_regular_file(status)) return fail(AppError::io("No picture file at " + path));
    const auto size = fs::file_size(path, ec);
    if (ec || size > kMaxImageFileBytes) return fail(AppError::io("The picture file is larger than 32 MiB: " + path));
    std::ifstream in(path, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A file that cannot be opened sets failbit without eofbit, so it ends here as an error and
    // not as an empty picture.
    if (!in.good() && !in.eof()) return fail(AppError::io("The picture file could not be read: " + path));
    return bytes;
}

}  // namespace

void register_image_service(ServiceRegistry& registry, std::shared_ptr<ShellServiceState> state) {
    registry.add_command("image", "new", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:image|new");
        RgbaImage image;
        image.width = a.get<std::uint32_t>("width");
        image.height = a.get<std::uint32_t>("height");
        image.rgba = bytes_arg(a, "rgba");
        // Widened before multiplying: 65537 × 65536 would wrap to 65536 in 32 bits and pass the
        // limit below.
        const std::uint64_t pixels = std::uint64_t{image.width} * image.height;
        if (pixels == 0 || pixels > kMaxImagePixels) {
            return std::unexpected(
                Json("The image must have between 1 and " + std::to_string(kMaxImagePixels) + " pixels"));
        }
        // The limit was checked first, so the product is at most 67,108,864. A picture of 2 × 3
        // pixels must bring exactly 24 bytes.
        if (image.rgba.size() != pixels * 4) {
            return std::unexpected(Json("The image's bytes are not width × height × 4 (red, green, blue, alpha)"));
        }
        return held(ctx, *state, std::move(image));
    });
    registry.add_command("image", "from_bytes", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:image|from_bytes");
        // The size is known only once the bytes are decoded, so the decoder is given the pixel
        // limit.
        return held(ctx, *state, ctx.app.shell().decode_image(bytes_arg(a, "bytes"), kMaxImagePixels));
    });
    registry.add_command("image", "from_path", [state](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const ServiceArgs a(args, "plugin:image|from_path");
        auto bytes = read_picture_file(a.get<std::string>("path"));
        if (!bytes) return std::unexpected(service_error(bytes.error()));
        return held(ctx, *state, ctx.app.shell().decode_image(*bytes, kMaxImagePixels));
    });
    // Finds the picture under the calling window's label. The returned shared pointer keeps the
    // pixels alive for the rest of the call, even if the handle is dropped meanwhile. A handle
    // that finds nothing throws, so the callers need no test.
    const auto image_of = [state](ServiceCallContext& ctx, const Json& args, const std::string& key) {
        const ServiceArgs a(args, key);
        const auto rid = a.get<ResourceTable::Rid>("rid");
        auto image = state->resources.get<ImageResource>(ctx.window_label, rid);
        if (!image) throw ServiceArgumentError("The resource id " + std::to_string(rid) + " is invalid.");
        return image->image;
    };
    registry.add_command("image", "rgba", [image_of](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        return Json(image_of(ctx, args, "plugin:image|rgba")->rgba);
    });
    registry.add_command("image", "size", [image_of](ServiceCallContext& ctx, const Json& args) -> ServiceResult {
        const auto image = image_of(ctx, args, "plugin:image|size");
        return Json{{"width", image->width}, {"height", image->height}};
    });
}

}  // namespace ondrel
