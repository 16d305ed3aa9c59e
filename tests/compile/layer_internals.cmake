# Fails when a source outside src/db includes a header that only the access
# layer may include; the tests reach a connection's handle through one header
# of their own. Run with -DROOT=<source tree>.
set(internal_headers "db/statement_access.h" "db/connection_access.h")
set(allowed "tests/support/connection_handle.h includes db/connection_access.h")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cc ${ROOT}/tests/*.h
     ${ROOT}/tests/*.cc ${ROOT}/fuzz/*.h ${ROOT}/fuzz/*.cc)
set(offenders)
foreach(source IN LISTS sources)
  if(source MATCHES "^src/db/")
    continue()
  endif()
  foreach(header IN LISTS internal_headers)
    file(STRINGS ${ROOT}/${source} lines REGEX "#[ \t]*include[ \t]*[\"<]${header}[\">]")
    list(FIND allowed "${source} includes ${header}" allowed_at)
    if(lines AND allowed_at EQUAL -1)
      list(APPEND offenders "${source} includes ${header}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The access layer's own headers are included outside src/db:\n  ${text}")
endif()
