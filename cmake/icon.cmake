# scorebridge's icon, rendered at build time from its SVG source: PNGs in the
# sizes of the desktop's icon theme, and on Windows one .ico holding every size
# Windows picks from, for the .exe. Without the converters (a Visual Studio
# build, say) SCOREBRIDGE_ICON=OFF builds the program without its icon.
option(SCOREBRIDGE_ICON
       "Render the program's icon from its SVG source (needs rsvg-convert, and icotool for Windows)" ON)

set(SCOREBRIDGE_ICON_SVG ${PROJECT_SOURCE_DIR}/packaging/scorebridge.svg)
set(SCOREBRIDGE_ICON_DIR ${PROJECT_BINARY_DIR}/icon)
if(WIN32)
  # 16 to 64 for lists and the taskbar at each display scale, 256 for large views.
  set(SCOREBRIDGE_ICON_SIZES 16 20 24 32 40 48 64 256)
else()
  # Sizes of the hicolor theme.
  set(SCOREBRIDGE_ICON_SIZES 16 22 24 32 48 64 128 256)
endif()
set(SCOREBRIDGE_ICON_ICO "")

if(SCOREBRIDGE_ICON)
  find_program(SCOREBRIDGE_RSVG_CONVERT rsvg-convert)
  if(NOT SCOREBRIDGE_RSVG_CONVERT)
    message(FATAL_ERROR "rsvg-convert renders the program's icon (on Debian: package librsvg2-bin); "
                        "-DSCOREBRIDGE_ICON=OFF builds without the icon.")
  endif()
  set(pngs "")
  foreach(size IN LISTS SCOREBRIDGE_ICON_SIZES)
    set(png ${SCOREBRIDGE_ICON_DIR}/scorebridge-${size}.png)
    add_custom_command(
      OUTPUT ${png}
      COMMAND ${CMAKE_COMMAND} -E make_directory ${SCOREBRIDGE_ICON_DIR}
      COMMAND ${SCOREBRIDGE_RSVG_CONVERT} --width ${size} --height ${size} --output ${png}
              ${SCOREBRIDGE_ICON_SVG}
      DEPENDS ${SCOREBRIDGE_ICON_SVG}
      COMMENT "Rendering the ${size}x${size} icon"
      VERBATIM)
    list(APPEND pngs ${png})
  endforeach()

  if(WIN32)
    find_program(SCOREBRIDGE_ICOTOOL icotool)
    if(NOT SCOREBRIDGE_ICOTOOL)
      message(FATAL_ERROR "icotool makes the program's .ico (on Debian: package icoutils); "
                          "-DSCOREBRIDGE_ICON=OFF builds without the icon.")
    endif()
    set(SCOREBRIDGE_ICON_ICO ${SCOREBRIDGE_ICON_DIR}/scorebridge.ico)
    # The small sizes as bitmaps, which every part of Windows draws; 256 as PNG,
    # which keeps the file small.
    list(FILTER pngs EXCLUDE REGEX "-256\\.png$")
    add_custom_command(
      OUTPUT ${SCOREBRIDGE_ICON_ICO}
      COMMAND ${SCOREBRIDGE_ICOTOOL} --create --output=${SCOREBRIDGE_ICON_ICO} ${pngs}
              --raw=${SCOREBRIDGE_ICON_DIR}/scorebridge-256.png
      DEPENDS ${pngs} ${SCOREBRIDGE_ICON_DIR}/scorebridge-256.png
      COMMENT "Making the program's .ico"
      VERBATIM)
  endif()

  add_custom_target(scorebridge_icon DEPENDS ${pngs} ${SCOREBRIDGE_ICON_ICO})
endif()
