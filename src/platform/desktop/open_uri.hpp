#pragma once
// Handing an address (a web page, a mail draft, a phone number) to the desktop's default handler.

#include <string>

#include "base/app_error.hpp"

namespace ondrel {

Status open_uri_with_default_handler(const std::string& uri);

}  // namespace ondrel
