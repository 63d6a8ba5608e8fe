# The data files under config/ are compiled in: one generated source holds the text of each, and a
# change to any of them reconfigures the build.
file(GLOB_RECURSE ONDREL_CONFIG_FILES CONFIGURE_DEPENDS RELATIVE ${CMAKE_SOURCE_DIR}/config
     ${CMAKE_SOURCE_DIR}/config/*.json)
list(SORT ONDREL_CONFIG_FILES)
set(ONDREL_CONFIG_ENTRIES "")
foreach(rel ${ONDREL_CONFIG_FILES})
  set(abs ${CMAKE_SOURCE_DIR}/config/${rel})
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${abs})
  file(READ ${abs} text)
  string(FIND "${text}" ")ondrel_config\"" clash)
  if(NOT clash EQUAL -1)
    message(FATAL_ERROR "config/${rel} contains the raw-string delimiter of the generated source")
  endif()
  string(APPEND ONDREL_CONFIG_ENTRIES "    {\"${rel}\", R\"ondrel_config(${text})ondrel_config\"},\n")
endforeach()
set(ONDREL_CONFIG_SOURCE ${CMAKE_BINARY_DIR}/generated/embedded_config.cpp)
file(CONFIGURE OUTPUT ${ONDREL_CONFIG_SOURCE} CONTENT [=[// Generated from config/ by cmake/config_data.cmake; do not edit.
#include "base/config/embedded_config.hpp"

namespace ondrel {

namespace {
constexpr EmbeddedConfigFile kFiles[] = {
@ONDREL_CONFIG_ENTRIES@};
}  // namespace

std::span<const EmbeddedConfigFile> embedded_config_files() { return kFiles; }

}  // namespace ondrel
]=] @ONLY)
target_sources(ondrel_base PRIVATE ${ONDREL_CONFIG_SOURCE})
