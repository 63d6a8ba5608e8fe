# The page (ui/) is built with npm and its output compiled into the executable as the embedded asset table.
option(ONDREL_BUILD_UI "Build the page with npm as part of the native build" ON)
set(ONDREL_UI_DIST "${CMAKE_BINARY_DIR}/ui-dist" CACHE PATH "The page's build output that becomes the embedded assets")
# The page's build settings. A development build points the page at the local stand-in backend, which
# scripts/run-demo starts with this publishable key; empty settings leave the page the VITE_* variables
# of the build's environment.
set(ONDREL_DEV_BACKEND_KEY "sb_publishable_ondrel_local_stand_in" CACHE STRING
    "Publishable key of the local stand-in backend for the page of a development build")
# The page's crash-report client starts only with an address; where its reports go is the native side's
# ONDREL_SENTRY_DSN, without which they are dropped there.
set(ONDREL_DEV_PAGE_SENTRY_DSN "http://ondreldev@127.0.0.1/1" CACHE STRING
    "Crash-report address that starts the page's client in a development build")
set(ondrel_page_settings_default "")
if(ONDREL_CSP_DEV_BACKEND)
  list(GET ONDREL_WEB_APP_HOSTS 0 ondrel_first_web_host)
  set(ondrel_page_settings_default
      "VITE_SUPABASE_URL=http://${ONDREL_DEV_BACKEND_ORIGIN};VITE_SUPABASE_PUBLISHABLE_KEY=${ONDREL_DEV_BACKEND_KEY};VITE_WEB_APP_URL=https://${ondrel_first_web_host};VITE_SENTRY_DSN=${ONDREL_DEV_PAGE_SENTRY_DSN}")
endif()
set(ONDREL_PAGE_SETTINGS "" CACHE STRING
    "The page's build settings as NAME=VALUE;… (VITE_SUPABASE_URL, VITE_SUPABASE_PUBLISHABLE_KEY, VITE_WEB_APP_URL, …); empty: the default of the build type")
# The default is worked out at every configure rather than kept in the cache, so a build folder made
# before a change of build type or origin does not keep stale settings.
if(ONDREL_PAGE_SETTINGS STREQUAL "")
  set(ONDREL_PAGE_SETTINGS "${ondrel_page_settings_default}")
endif()

add_executable(ondrel_embed_assets tools/embed_assets/embed_assets.cpp)
target_link_libraries(ondrel_embed_assets PRIVATE PkgConfig::BROTLI OpenSSL::Crypto)
ondrel_warnings(ondrel_embed_assets)

set(ONDREL_UI_INDEX "${ONDREL_UI_DIST}/index.html")
if(ONDREL_BUILD_UI)
  find_program(ONDREL_NPM npm)
  if(NOT ONDREL_NPM)
    message(FATAL_ERROR "npm is needed to build the page: run scripts/install-deps (or set -DONDREL_BUILD_UI=OFF "
                        "with ONDREL_UI_DIST naming a built page)")
  endif()
  # The page's inputs are named by its build itself, in a dependency file that lists every file of ui/ but
  # its packages and outputs: a glob here would be checked at every build, and ui/ gains and loses files
  # of its tools' own (npm's packages, Vite's passing config copies), which made each build configure again.
  set(ondrel_ui_depfile "${CMAKE_BINARY_DIR}/ui-dist.d")
  add_custom_command(
    OUTPUT ${ONDREL_UI_INDEX}
    COMMAND ${CMAKE_COMMAND} -E env ${ONDREL_PAGE_SETTINGS} ${CMAKE_SOURCE_DIR}/ui/build ${ONDREL_UI_DIST}
            ${ondrel_ui_depfile}
    DEPENDS ${CMAKE_SOURCE_DIR}/ui/build ${CMAKE_SOURCE_DIR}/ui/package-lock.json
    DEPFILE ${ondrel_ui_depfile}
    WORKING_DIRECTORY ${CMAKE_SOURCE_DIR}/ui
    COMMENT "Building the page"
    USES_TERMINAL VERBATIM)
endif()

set(ONDREL_ASSETS_CPP "${CMAKE_BINARY_DIR}/generated/embedded_assets.cpp")
add_custom_command(
  OUTPUT ${ONDREL_ASSETS_CPP}
  COMMAND ondrel_embed_assets ${ONDREL_UI_DIST} ${ONDREL_ASSETS_CPP}
  DEPENDS ondrel_embed_assets ${ONDREL_UI_INDEX}
  COMMENT "Embedding the page's assets"
  VERBATIM)
