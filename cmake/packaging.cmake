# What an install puts where, and the packages made from it with CPack:
# a Debian package on Linux, a zip of the static executable on Windows, and a
# .tar.gz of the portable Linux program (SCOREBRIDGE_PORTABLE). Each carries
# the sample pair that the player's guide tries the tool on.

# The documents shipped next to the program are made from the repository's own
# files (packaging/shipped_docs.py says how), so that they cannot drift apart.
find_package(Python3 REQUIRED COMPONENTS Interpreter)
set(shipped_docs_script ${PROJECT_SOURCE_DIR}/packaging/shipped_docs.py)
set(shipped_docs_dir ${PROJECT_BINARY_DIR}/packaging)
file(MAKE_DIRECTORY ${shipped_docs_dir})

# The project has no mail address of its own yet, and an invented one would send
# players' reports nowhere; so the field names the authors alone, and the package
# overrides the two lintian errors about the missing address. Whoever publishes
# the package sets "Name <address>" here, and the overrides go away.
set(SCOREBRIDGE_MAINTAINER "the scorebridge authors" CACHE STRING
    "Maintainer of the Debian package: a name, with <address> when there is one")

file(STRINGS ${PROJECT_SOURCE_DIR}/packaging/changelog changelog_head LIMIT_COUNT 1)
if(NOT changelog_head MATCHES "^scorebridge \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog has no entry for version ${PROJECT_VERSION} at its top")
endif()

# The terms of the Unicode data that the program's tables are made from, as
# Debian ships them (the data files' own header gives their version and holder).
set(SCOREBRIDGE_UNICODE_COPYRIGHT "/usr/share/doc/unicode-data/copyright" CACHE FILEPATH
    "Licence of the Unicode data files in SCOREBRIDGE_UNICODE_DATA_DIR")
set(unicode_terms ${SCOREBRIDGE_UNICODE_COPYRIGHT}
                  ${SCOREBRIDGE_UNICODE_DATA_DIR}/DerivedCoreProperties.txt)

# The sample pair, made as scripts/make-sample makes it: scripts/make-library
# writes the same rows, and the same bytes, every time, so the packages stay
# reproducible. A new user has no source to make it from. The shipped documents'
# target makes it, as scripts/package builds that one.
set(sample_dir ${PROJECT_BINARY_DIR}/sample)
set(sample_files ${sample_dir}/old.db ${sample_dir}/new.db)
add_custom_command(
  OUTPUT ${sample_files}
  COMMAND ${Python3_EXECUTABLE} -B ${PROJECT_SOURCE_DIR}/scripts/make-library --size small --force
          ${sample_dir}
  DEPENDS ${PROJECT_SOURCE_DIR}/scripts/make-library ${PROJECT_SOURCE_DIR}/tests/support/old_layout.sql
          ${PROJECT_SOURCE_DIR}/tests/support/new_layout.sql
  VERBATIM)

function(shipped_doc output)
  cmake_parse_arguments(PARSE_ARGV 1 doc "" "" "COMMAND;DEPENDS")
  add_custom_command(
    OUTPUT ${shipped_docs_dir}/${output}
    COMMAND ${Python3_EXECUTABLE} ${shipped_docs_script} ${doc_COMMAND} ${shipped_docs_dir}/${output}
    DEPENDS ${shipped_docs_script} ${doc_DEPENDS}
    VERBATIM)
endfunction()

if(WIN32)
  # A zip a player unpacks anywhere: the executable with its guide, its licence
  # and the notices of what is linked into it (the runtimes, SQLite, the Unicode
  # tables). Named .txt so that a double click opens them in a text editor.
  set(SCOREBRIDGE_MINGW_COPYRIGHT "/usr/share/doc/mingw-w64-x86-64-dev/copyright" CACHE FILEPATH
      "Copyright file of the MinGW-w64 runtime and winpthreads that the program links")
  set(SCOREBRIDGE_GCC_COPYRIGHT "/usr/share/doc/gcc-mingw-w64-base/copyright" CACHE FILEPATH
      "Copyright file of the cross-compiler's libgcc and libstdc++")
  set(notices_sources ${SCOREBRIDGE_MINGW_COPYRIGHT} ${SCOREBRIDGE_GCC_COPYRIGHT}
                      ${SQLITE_AMALGAMATION_DIR}/sqlite3.c ${unicode_terms})
  shipped_doc(README.txt COMMAND readme ${PROJECT_SOURCE_DIR}/README.md --platform windows
              DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  shipped_doc(THIRD-PARTY-NOTICES.txt COMMAND notices ${notices_sources} DEPENDS ${notices_sources})
  add_custom_target(scorebridge_docs ALL DEPENDS
    ${shipped_docs_dir}/README.txt ${shipped_docs_dir}/THIRD-PARTY-NOTICES.txt ${sample_files})
  install(TARGETS scorebridge RUNTIME DESTINATION .)
  install(FILES ${shipped_docs_dir}/README.txt ${shipped_docs_dir}/THIRD-PARTY-NOTICES.txt
          DESTINATION .)
  install(FILES ${sample_files} DESTINATION sample)
  install(FILES LICENSE DESTINATION . RENAME LICENSE.txt)
elseif(SCOREBRIDGE_PORTABLE)
  # A folder a player of any Linux unpacks anywhere: the program with its
  # desktop entry and icon, its guide, its licence and the notices of what is
  # linked into it (GCC's runtime, SQLite, {fmt} where it stands in for the C++
  # library, the Unicode tables).
  string(REGEX MATCH "^[0-9]+" gcc_major "${CMAKE_CXX_COMPILER_VERSION}")
  set(SCOREBRIDGE_GCC_COPYRIGHT "/usr/share/doc/gcc-${gcc_major}-base/copyright"
      CACHE FILEPATH "Copyright file of the compiler's libgcc and libstdc++")
  set(notices_sources ${SCOREBRIDGE_GCC_COPYRIGHT} ${SQLITE_AMALGAMATION_DIR}/sqlite3.c ${unicode_terms})
  set(notices_options "")
  set(notices_depends ${notices_sources})
  if(SCOREBRIDGE_SHORTEST_WITH_FMT)
    set(SCOREBRIDGE_FMT_COPYRIGHT "/usr/share/doc/libfmt-dev/copyright" CACHE FILEPATH
        "Copyright file of the {fmt} that the program is built with")
    set(notices_options --fmt ${SCOREBRIDGE_FMT_COPYRIGHT} ${fmt_VERSION})
    list(APPEND notices_depends ${SCOREBRIDGE_FMT_COPYRIGHT})
  endif()
  shipped_doc(README COMMAND readme ${PROJECT_SOURCE_DIR}/README.md --platform linux
              DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  shipped_doc(THIRD-PARTY-NOTICES COMMAND portable-notices ${notices_options} ${notices_sources}
              DEPENDS ${notices_depends})
  add_custom_target(scorebridge_docs ALL DEPENDS
    ${shipped_docs_dir}/README ${shipped_docs_dir}/THIRD-PARTY-NOTICES ${sample_files})
  install(TARGETS scorebridge RUNTIME DESTINATION .)
  install(FILES packaging/scorebridge.desktop packaging/scorebridge.svg LICENSE
                ${shipped_docs_dir}/README ${shipped_docs_dir}/THIRD-PARTY-NOTICES DESTINATION .)
  install(FILES ${sample_files} DESTINATION sample)
else()
  include(GNUInstallDirs)
  if(SCOREBRIDGE_MAINTAINER MATCHES "<.+@.+>")
    set(SCOREBRIDGE_CHANGELOG_CONTACT "${SCOREBRIDGE_MAINTAINER}")
    set(maintainer_overrides "")
  else()
    set(SCOREBRIDGE_CHANGELOG_CONTACT "${SCOREBRIDGE_MAINTAINER} <>")
    string(CONCAT maintainer_overrides
      "# The project has no mail address of its own yet (SCOREBRIDGE_MAINTAINER).\n"
      "scorebridge: malformed-contact\n"
      "# The changelog names the same authors, with no address for the same reason.\n"
      "scorebridge: bogus-mail-host-in-debian-changelog\n")
  endif()
  configure_file(packaging/changelog ${shipped_docs_dir}/changelog @ONLY)
  configure_file(packaging/lintian-overrides.in ${shipped_docs_dir}/lintian-overrides @ONLY)

  shipped_doc(README COMMAND readme ${PROJECT_SOURCE_DIR}/README.md --platform linux
              DEPENDS ${PROJECT_SOURCE_DIR}/README.md)
  shipped_doc(scorebridge.1
              COMMAND man ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/scorebridge.1.in
                      ${shipped_docs_dir}/changelog ${PROJECT_VERSION}
              DEPENDS ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/packaging/scorebridge.1.in
                      ${shipped_docs_dir}/changelog)
  shipped_doc(scorebridge.1.gz COMMAND gzip ${shipped_docs_dir}/scorebridge.1
              DEPENDS ${shipped_docs_dir}/scorebridge.1)
  shipped_doc(changelog.gz COMMAND gzip ${shipped_docs_dir}/changelog
              DEPENDS ${shipped_docs_dir}/changelog)
  shipped_doc(copyright COMMAND copyright ${PROJECT_SOURCE_DIR}/LICENSE ${unicode_terms}
              DEPENDS ${PROJECT_SOURCE_DIR}/LICENSE ${unicode_terms})
  add_custom_target(scorebridge_docs ALL DEPENDS
    ${shipped_docs_dir}/README ${shipped_docs_dir}/scorebridge.1.gz
    ${shipped_docs_dir}/changelog.gz ${shipped_docs_dir}/copyright ${sample_files})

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
  install(FILES ${shipped_docs_dir}/README ${shipped_docs_dir}/changelog.gz
                ${shipped_docs_dir}/copyright DESTINATION ${CMAKE_INSTALL_DOCDIR})
  install(FILES ${shipped_docs_dir}/scorebridge.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  install(FILES ${sample_files} DESTINATION ${CMAKE_INSTALL_DATADIR}/scorebridge/sample)
  install(FILES ${shipped_docs_dir}/lintian-overrides
          DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides RENAME scorebridge)
endif()

set(CPACK_PACKAGE_NAME scorebridge)
set(CPACK_PACKAGE_VENDOR "the scorebridge authors")
set(CPACK_PACKAGE_CONTACT "${SCOREBRIDGE_MAINTAINER}")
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
elseif(SCOREBRIDGE_PORTABLE)
  set(CPACK_GENERATOR TGZ)
  set(CPACK_PACKAGE_FILE_NAME "scorebridge-${PROJECT_VERSION}-linux-${CMAKE_SYSTEM_PROCESSOR}")
else()
  set(CPACK_GENERATOR DEB)
  set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
  # A tool for a game's files, not a game itself (which Debian puts in /usr/games).
  set(CPACK_DEBIAN_PACKAGE_SECTION utils)
  set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
  # The exact, versioned list comes from the libraries the binary links, found
  # by dpkg-shlibdeps when cpack runs (packaging/deb_depends.cmake, which also
  # names Debian 13's packages of GTK and GLib beside Debian 12's); without it
  # the two libraries that the program cannot run without are named by hand.
  find_program(SCOREBRIDGE_DPKG_SHLIBDEPS dpkg-shlibdeps)
  if(SCOREBRIDGE_DPKG_SHLIBDEPS)
    file(GENERATE OUTPUT ${PROJECT_BINARY_DIR}/cpack-deb-depends.cmake CONTENT
"set(SCOREBRIDGE_DEB_BINARY \"$<TARGET_FILE:scorebridge>\")
set(SCOREBRIDGE_DPKG_SHLIBDEPS \"${SCOREBRIDGE_DPKG_SHLIBDEPS}\")
set(SCOREBRIDGE_DEB_WORK \"${PROJECT_BINARY_DIR}/deb-depends\")
include(\"${PROJECT_SOURCE_DIR}/packaging/deb_depends.cmake\")
")
    set(CPACK_PROJECT_CONFIG_FILE ${PROJECT_BINARY_DIR}/cpack-deb-depends.cmake)
  else()
    set(CPACK_DEBIAN_PACKAGE_DEPENDS "libgtk-3-0 | libgtk-3-0t64, libsqlite3-0")
  endif()
endif()

include(CPack)
