# GoogleTest built with the tests from its sources (Debian's googletest package
# puts them in /usr/src/googletest), for builds without an installed one that
# fits the compiler: a cross-build above all. Without the sources an installed
# GoogleTest is looked for.
set(GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's source folder")

if(EXISTS "${GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
  set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
  set(gtest_force_shared_crt ON CACHE BOOL "" FORCE)
  # Our own warning options, -Werror among them, are not for third-party code.
  get_directory_property(scorebridge_options COMPILE_OPTIONS)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "")
  add_subdirectory("${GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/googletest" EXCLUDE_FROM_ALL)
  set_directory_properties(PROPERTIES COMPILE_OPTIONS "${scorebridge_options}")
else()
  find_package(GTest REQUIRED)
endif()
