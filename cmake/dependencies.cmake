# Libraries of the native side, all from Debian packages.
find_package(PkgConfig REQUIRED)
find_package(Threads REQUIRED)
find_package(OpenSSL REQUIRED)
find_package(CURL REQUIRED)
find_package(nlohmann_json REQUIRED)
find_package(fmt REQUIRED)
find_package(spdlog REQUIRED)
find_package(PNG REQUIRED)
find_package(JPEG REQUIRED)
find_package(GIF REQUIRED)
find_package(ZLIB REQUIRED)
pkg_check_modules(GLIB REQUIRED IMPORTED_TARGET glib-2.0 gio-2.0 gio-unix-2.0)
pkg_check_modules(QPDF REQUIRED IMPORTED_TARGET libqpdf)
pkg_check_modules(ARCHIVE REQUIRED IMPORTED_TARGET libarchive)
pkg_check_modules(PCRE2 REQUIRED IMPORTED_TARGET libpcre2-8)
pkg_check_modules(BROTLI REQUIRED IMPORTED_TARGET libbrotlidec libbrotlienc)
pkg_check_modules(ZSTD REQUIRED IMPORTED_TARGET libzstd)
pkg_check_modules(GUI REQUIRED IMPORTED_TARGET gtk+-3.0 webkit2gtk-4.1)

# BLAKE3 from its official C sources as Debian ships them.
file(GLOB BLAKE3_DIR /usr/share/cargo/registry/blake3-*/c)
list(GET BLAKE3_DIR 0 BLAKE3_DIR)
add_library(ondrel_blake3 STATIC
  ${BLAKE3_DIR}/blake3.c ${BLAKE3_DIR}/blake3_dispatch.c ${BLAKE3_DIR}/blake3_portable.c
  ${BLAKE3_DIR}/blake3_sse2_x86-64_unix.S ${BLAKE3_DIR}/blake3_sse41_x86-64_unix.S
  ${BLAKE3_DIR}/blake3_avx2_x86-64_unix.S ${BLAKE3_DIR}/blake3_avx512_x86-64_unix.S)
target_include_directories(ondrel_blake3 SYSTEM PUBLIC ${BLAKE3_DIR})
set_target_properties(ondrel_blake3 PROPERTIES POSITION_INDEPENDENT_CODE ON)

add_library(ondrel_deps INTERFACE)
target_link_libraries(ondrel_deps INTERFACE
  Threads::Threads OpenSSL::Crypto OpenSSL::SSL CURL::libcurl nlohmann_json::nlohmann_json fmt::fmt spdlog::spdlog
  PNG::PNG JPEG::JPEG GIF::GIF PkgConfig::GLIB PkgConfig::QPDF PkgConfig::ARCHIVE PkgConfig::PCRE2
  PkgConfig::BROTLI PkgConfig::ZSTD ZLIB::ZLIB ondrel_blake3)
# qpdf: use its std::shared_ptr interfaces only (no PointerHolder transition warning).
target_compile_definitions(ondrel_deps INTERFACE SPDLOG_FMT_EXTERNAL POINTERHOLDER_TRANSITION=4)

add_library(ondrel_gui_deps INTERFACE)
target_link_libraries(ondrel_gui_deps INTERFACE PkgConfig::GUI)
