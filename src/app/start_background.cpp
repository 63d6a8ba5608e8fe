#include "app/start_background.hpp"

#include "services/kv_store/kv_store.hpp"

namespace ondrel {

std::string start_background(const std::filesystem::path& data_dir) {
    kv_store::KvStore settings(data_dir / "user-settings.json", kv_store::Json::object());
    if (!settings.reload()) return "";
    const auto theme = settings.get("vite-ui-theme");
    if (!theme || !theme->is_string()) return "";
    if (*theme == "dark") return kDarkPageBackground;
    if (*theme == "light") return kLightPageBackground;
    return "";
}

}  // namespace ondrel
