# Library headers that most sources include, parsed once per kind of compile instead of once per source:
# the JSON library alone took 2-4 s of each source's compile, and the standard library's headers about as
# much again. One precompiled header serves each set of compile flags: the program's (its libraries and the
# executable), the tests' own code (-Og, see tests/CMakeLists.txt) and the benchmarks'. Only headers from
# outside the project go in, so editing one of ours rebuilds what includes it and no more, and
# base/fmt_library.hpp, which must come before any use of the formatting library.
set(ONDREL_PCH_HEADERS
  <algorithm>
  <chrono>
  <cstdint>
  <expected>
  <filesystem>
  <functional>
  <map>
  <memory>
  <mutex>
  <optional>
  <span>
  <sstream>
  <string>
  <string_view>
  <unordered_map>
  <vector>
  <nlohmann/json.hpp>
  <spdlog/spdlog.h>
  ${CMAKE_SOURCE_DIR}/src/base/fmt_library.hpp)
# The tests' sources nearly all use these too.
set(ONDREL_TEST_PCH_HEADERS ${ONDREL_PCH_HEADERS}
  <atomic>
  <condition_variable>
  <set>
  <thread>
  <variant>
  <gtest/gtest.h>)

# `owner` compiles the precompiled header with its flags; each of `users` (built with the same flags)
# takes it as it is.
#
# g++ 12's checks of inlined copies take the standard library's own std::string copies for overflows, and
# which sources they hit moves with its inlining: with the precompiled header, sources that got none
# before, in the program, the tests and the benchmarks alike (the last two are on by default). They are off
# wherever the header is used; AddressSanitizer (`make sanitize`) checks for the real overflows.
function(ondrel_precompiled_headers owner headers)
  target_precompile_headers(${owner} PRIVATE ${headers})
  foreach(user ${ARGN})
    target_precompile_headers(${user} REUSE_FROM ${owner})
  endforeach()
  foreach(target ${owner} ${ARGN})
    target_compile_options(${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-Wno-array-bounds -Wno-stringop-overflow
      -Wno-stringop-overread -Wno-restrict>)
  endforeach()
endfunction()
