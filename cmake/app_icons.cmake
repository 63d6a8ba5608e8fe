# The application icon: PNGs rendered from icons/ondrel.svg by scripts/render-icons, compiled into the
# windowed shell (so the window and About have it from the build folder and from an install alike) and
# installed into the hicolor theme beside the desktop entry.
set(ONDREL_ICON_SIZES 16 24 32 48 64 128 256 512)
set(ONDREL_ICONS_CPP "${CMAKE_BINARY_DIR}/generated/app_icons.cpp")
set(ondrel_icon_pngs "")
foreach(size ${ONDREL_ICON_SIZES})
  list(APPEND ondrel_icon_pngs "${CMAKE_SOURCE_DIR}/icons/hicolor/${size}x${size}/apps/com.ondrel.app.png")
endforeach()
string(REPLACE ";" "," ondrel_icon_size_list "${ONDREL_ICON_SIZES}")
add_custom_command(
  OUTPUT ${ONDREL_ICONS_CPP}
  COMMAND ${CMAKE_COMMAND} -DICON_DIR=${CMAKE_SOURCE_DIR}/icons -DSIZES=${ondrel_icon_size_list}
          -DOUT=${ONDREL_ICONS_CPP} -P ${CMAKE_SOURCE_DIR}/cmake/embed_icons.cmake
  DEPENDS ${ondrel_icon_pngs} ${CMAKE_SOURCE_DIR}/cmake/embed_icons.cmake
  COMMENT "Embedding the application icon"
  VERBATIM)
