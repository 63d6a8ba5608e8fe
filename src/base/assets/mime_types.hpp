#pragma once
// The MIME type of a served asset, from its name and, when the name does not tell, its content.

#include <string_view>

namespace ondrel {

std::string_view mime_type_for(std::string_view key, std::string_view bytes);

}  // namespace ondrel
