# Origins of the pages' security policy: build settings of the maker's.
set(ONDREL_WEB_APP_HOSTS "ondrel.invalid;app-ondrel.invalid" CACHE STRING
    "Host names of the web application (each admitted bare and with the www prefix, over https)")
set(ONDREL_BACKEND_HOSTS "prod.backend.ondrel.invalid;staging.backend.ondrel.invalid" CACHE STRING
    "Host names of the backend projects (admitted over https and wss)")
if(CMAKE_BUILD_TYPE STREQUAL "Release")
  set(ondrel_dev_backend_default OFF)
else()
  set(ondrel_dev_backend_default ON)
endif()
option(ONDREL_CSP_DEV_BACKEND "Admit the local stand-in backend in the pages' security policy"
       ${ondrel_dev_backend_default})
set(ONDREL_DEV_BACKEND_ORIGIN "127.0.0.1:54321" CACHE STRING "host:port of the local stand-in backend")

string(REPLACE ";" " " ondrel_web_hosts "${ONDREL_WEB_APP_HOSTS}")
string(REPLACE ";" " " ondrel_backend_hosts "${ONDREL_BACKEND_HOSTS}")
set(ondrel_dev_origin "")
if(ONDREL_CSP_DEV_BACKEND)
  set(ondrel_dev_origin "${ONDREL_DEV_BACKEND_ORIGIN}")
endif()
set_source_files_properties(${CMAKE_SOURCE_DIR}/src/base/security_policy.cpp PROPERTIES COMPILE_DEFINITIONS
  "ONDREL_WEB_APP_HOSTS=\"${ondrel_web_hosts}\";ONDREL_BACKEND_HOSTS=\"${ondrel_backend_hosts}\";ONDREL_DEV_BACKEND_ORIGIN=\"${ondrel_dev_origin}\"")
