#pragma once
// The formatting library as its shared library has it compiled. libfmt 9 builds `vformat_to<char>`, the
// body behind every fmt::format and spdlog call, into libfmt.so, but its header does not declare that, so
// each source that formats compiled and optimised its own copy of it and of the number writers it reaches
// (two thirds of a small logging source's object). Declared here, every source calls the library's.
// Precompiled into every source (cmake/precompiled_headers.cmake), so it comes before any use.

#include <fmt/format.h>

#if !defined(FMT_HEADER_ONLY) && FMT_VERSION >= 90000 && FMT_VERSION < 100000
namespace fmt {
inline namespace v9 {
namespace detail {
extern template FMT_API void vformat_to(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                        locale_ref);
}  // namespace detail
}  // namespace v9
}  // namespace fmt
#endif
