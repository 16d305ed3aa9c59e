# Read by cpack before it makes the Debian package (CPACK_PROJECT_CONFIG_FILE,
# set by cmake/packaging.cmake with the SCOREBRIDGE_DEB_* paths): the package's
# Depends, as dpkg-shlibdeps finds them for the program, with each library
# whose package Debian 13 renamed in its 64-bit time_t transition named by both
# names. Debian 13's packages provide the old names too, for now; naming both
# keeps the package installable there without resting on that.
if(NOT CPACK_GENERATOR STREQUAL "DEB")
  return()
endif()

# dpkg-shlibdeps wants to be run in a source package's folder.
file(REMOVE_RECURSE ${SCOREBRIDGE_DEB_WORK})
file(WRITE ${SCOREBRIDGE_DEB_WORK}/debian/control "")
execute_process(
  COMMAND ${SCOREBRIDGE_DPKG_SHLIBDEPS} -O ${SCOREBRIDGE_DEB_BINARY}
  WORKING_DIRECTORY ${SCOREBRIDGE_DEB_WORK}
  OUTPUT_VARIABLE shlibs
  ERROR_VARIABLE shlibs_errors
  RESULT_VARIABLE shlibs_status
  OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT shlibs_status EQUAL 0 OR NOT shlibs MATCHES "^shlibs:Depends=")
  message(FATAL_ERROR "dpkg-shlibdeps failed on ${SCOREBRIDGE_DEB_BINARY}: ${shlibs_errors}")
endif()
string(REGEX REPLACE "^shlibs:Depends=" "" depends "${shlibs}")

# Debian 12's name and Debian 13's, either of which dpkg-shlibdeps gives, as
# the release that it runs on has it.
foreach(old_name "libglib2.0-0" "libgtk-3-0")
  set(new_name "${old_name}t64")
  string(REPLACE "." "\\." old_pattern "${old_name}")
  # "name (>= version)" becomes "name (>= version) | namet64 (>= version)"...
  string(REGEX REPLACE "(^|, )(${old_pattern})( \\([^)]*\\))?(,|$)" "\\1\\2\\3 | ${new_name}\\3\\4"
         depends "${depends}")
  # ... and "namet64 (>= version)" alone, from a build on Debian 13, the same.
  string(REGEX REPLACE "(^|, )(${old_pattern}t64)( \\([^)]*\\))?(,|$)" "\\1${old_name}\\3 | \\2\\3\\4"
         depends "${depends}")
endforeach()

set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS OFF)
set(CPACK_DEBIAN_PACKAGE_DEPENDS "${depends}")
