# Fails when a source of the program writes to the console other than through
# src/run/output.cc, where every line is a Message and its values are
# escaped. Run with -DROOT=<source tree>.
cmake_policy(SET CMP0007 NEW)
set(allowed
  # The one way out, and the console itself.
  "^src/run/output\\.cc$"
  "^src/platform/console(_posix|_win32)?\\.(h|cc)$"
  # Reports a failed release only while no run has set its own report.
  "^src/db/connection\\.cc$"
)
set(writes "write_out\\(|write_err\\(|std::(cout|cerr|clog)|(^|[^a-z_])(f?puts|f?printf|fwrite|putchar|fputc|perror)\\(|WriteConsole|WriteFile")
file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cc)
set(offenders)
foreach(source IN LISTS sources)
  set(exempt FALSE)
  foreach(pattern IN LISTS allowed)
    if(source MATCHES "${pattern}")
      set(exempt TRUE)
    endif()
  endforeach()
  if(exempt)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "${writes}")
  foreach(line IN LISTS lines)
    # A comment may speak of them.
    if(NOT line MATCHES "^[ \t]*//")
      string(STRIP "${line}" line)
      string(REPLACE ";" "," line "${line}")
      list(APPEND offenders "${source}: ${line}")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "The console is written other than through src/run/output.cc:\n  ${text}")
endif()
