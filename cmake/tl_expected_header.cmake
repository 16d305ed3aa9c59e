# tl::expected is header-only. Where no CMake package of it is found (a
# cross-build, or Windows without one installed), the header is taken from
# TL_EXPECTED_INCLUDE_DIR, the folder that holds tl/expected.hpp. It is copied
# into the build tree so that a cross-build never sees the host's other headers.
find_package(tl-expected QUIET)
if(NOT TARGET tl::expected)
  find_path(TL_EXPECTED_INCLUDE_DIR tl/expected.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH
            DOC "Folder that holds tl/expected.hpp")
  if(NOT TL_EXPECTED_INCLUDE_DIR)
    message(FATAL_ERROR "tl/expected.hpp not found; pass -DTL_EXPECTED_INCLUDE_DIR=<folder that holds tl/expected.hpp>.")
  endif()
  file(COPY "${TL_EXPECTED_INCLUDE_DIR}/tl/expected.hpp" DESTINATION "${PROJECT_BINARY_DIR}/tl-expected/tl")
  add_library(tl_expected INTERFACE)
  target_include_directories(tl_expected SYSTEM INTERFACE "${PROJECT_BINARY_DIR}/tl-expected")
  add_library(tl::expected ALIAS tl_expected)
endif()
