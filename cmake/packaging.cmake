# What an install puts where, and the packages made from it with CPack:
# a Debian package on Linux, a zip of the static executable on Windows.

if(WIN32)
  # A zip a player unpacks anywhere: the executable and its README side by side.
  install(TARGETS scorebridge RUNTIME DESTINATION .)
  # Named .txt so that a double click opens it in a text editor.
  install(FILES README.md DESTINATION . RENAME README.txt)
else()
  include(GNUInstallDirs)
  install(TARGETS scorebridge RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  install(FILES packaging/scorebridge.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
  # The desktop entry's icon, in the hicolor theme (cmake/icon.cmake renders the PNGs).
  set(icon_theme ${CMAKE_INSTALL_DATADIR}/icons/hicolor)
  install(FILES packaging/scorebridge.svg DESTINATION ${icon_theme}/scalable/apps)
  if(SCOREBRIDGE_ICON)
    foreach(size IN LISTS SCOREBRIDGE_ICON_SIZES)
      install(FILES ${SCOREBRIDGE_ICON_DIR}/scorebridge-${size}.png
              DESTINATION ${icon_theme}/${size}x${size}/apps RENAME scorebridge.png)
    endforeach()
  endif()
  install(FILES README.md DESTINATION ${CMAKE_INSTALL_DOCDIR})
endif()

set(CPACK_PACKAGE_NAME scorebridge)
set(CPACK_PACKAGE_VENDOR "scorebridge maintainers")
set(CPACK_PACKAGE_CONTACT "scorebridge maintainers")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "carries a music game's scores and collections into its new database layout")
string(CONCAT CPACK_PACKAGE_DESCRIPTION
  "scorebridge copies the scores and the named collections of songs from an\n"
  "old database of the game (for example a backup) into a database that the\n"
  "game has rebuilt in its newer layout. It only reads the old database; in\n"
  "the new one it only adds rows to the scores and the collections, and it\n"
  "reports every item that it could not carry over.")
set(CPACK_STRIP_FILES ON)

if(WIN32)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_FILE_NAME "scorebridge-${PROJECT_VERSION}-windows-x86_64")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  set(CPACK_DEBIAN_PACKAGE_SECTION games)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The exact, versioned list comes from the libraries the binary links; without
  # dpkg-shlibdeps the two libraries it cannot run without are named by hand.
  find_program(SCOREBRIDGE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(SCOREBRIDGE_DPKG_SHLIBDEPS)
    set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0, libsqlite3-0")
  endif()
endif()

include(CPack)
