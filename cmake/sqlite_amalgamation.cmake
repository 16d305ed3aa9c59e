# SQLite built into the program from its amalgamation (sqlite3.c, sqlite3.h),
# for builds without a system SQLite: Windows, and the portable Linux program.
# The folder is SQLITE_AMALGAMATION_DIR; on Debian scripts/fetch-sqlite-source
# fills the default one.
set(SQLITE_AMALGAMATION_DIR "${PROJECT_SOURCE_DIR}/third_party/sqlite"
    CACHE PATH "Folder with SQLite's amalgamation: sqlite3.c and sqlite3.h")

if(NOT EXISTS "${SQLITE_AMALGAMATION_DIR}/sqlite3.c" OR NOT EXISTS "${SQLITE_AMALGAMATION_DIR}/sqlite3.h")
  message(FATAL_ERROR
    "No SQLite amalgamation in ${SQLITE_AMALGAMATION_DIR}. On Debian run "
    "scripts/fetch-sqlite-source; elsewhere pass -DSQLITE_AMALGAMATION_DIR=<folder with sqlite3.c and sqlite3.h>.")
endif()

add_library(scorebridge_sqlite3 STATIC "${SQLITE_AMALGAMATION_DIR}/sqlite3.c")
target_include_directories(scorebridge_sqlite3 SYSTEM PUBLIC "${SQLITE_AMALGAMATION_DIR}")
# The same behaviour as Debian's library, which the Linux build uses.
target_compile_definitions(scorebridge_sqlite3 PRIVATE
  SQLITE_THREADSAFE=1
  SQLITE_USE_URI=1
  SQLITE_SECURE_DELETE
  SQLITE_MAX_SCHEMA_RETRY=25
  SQLITE_MAX_VARIABLE_NUMBER=250000
  SQLITE_OMIT_LOAD_EXTENSION)
# Windows paths up to the system's own limit of 32767 characters, once the
# program is long-path aware: by default SQLite refuses a path of more than
# 1040 bytes of UTF-8, which a deep song folder with a CJK name passes at 347
# characters. (Its "win32-longpath" file layer differs in this limit alone.)
if(WIN32)
  target_compile_definitions(scorebridge_sqlite3 PRIVATE
    SQLITE_WIN32_MAX_PATH_BYTES=SQLITE_WINNT_MAX_PATH_BYTES)
endif()
# On Unix, the platform's functions that SQLite's configure script looks for,
# found the same way here (in the declarations that sqlite3.c itself sees), so
# that the built-in SQLite runs as Debian's library does: without usleep (or,
# from SQLite 3.42 on, nanosleep) it sleeps whole seconds in a busy wait, without pread64/pwrite64 it seeks before
# every read and write, without fdatasync it syncs each file's times too.
# malloc_usable_size is left out, as Debian's library goes without it (it does
# not import it): SQLite's allocator then keeps each allocation's size itself.
if(NOT WIN32)
  include(CheckSymbolExists)
  include(CheckIncludeFile)
  set(CMAKE_REQUIRED_DEFINITIONS -D_GNU_SOURCE -D_FILE_OFFSET_BITS=64 -D_LARGEFILE_SOURCE)
  set(CMAKE_REQUIRED_LIBRARIES m)
  foreach(function_and_header IN ITEMS
      "fdatasync;unistd.h" "usleep;unistd.h" "nanosleep;time.h" "pread;unistd.h" "pwrite;unistd.h"
      "pread64;unistd.h" "pwrite64;unistd.h" "localtime_r;time.h" "gmtime_r;time.h"
      "strchrnul;string.h" "utime;utime.h" "isnan;math.h")
    list(GET function_and_header 0 function)
    list(GET function_and_header 1 header)
    string(TOUPPER "HAVE_${function}" setting)
    check_symbol_exists(${function} ${header} SCOREBRIDGE_SQLITE_${setting})
    if(SCOREBRIDGE_SQLITE_${setting})
      target_compile_definitions(scorebridge_sqlite3 PRIVATE ${setting}=1)
    endif()
  endforeach()
  foreach(header IN ITEMS stdint.h inttypes.h)
    string(MAKE_C_IDENTIFIER "HAVE_${header}" setting)
    string(TOUPPER "${setting}" setting)
    check_include_file(${header} SCOREBRIDGE_SQLITE_${setting})
    if(SCOREBRIDGE_SQLITE_${setting})
      target_compile_definitions(scorebridge_sqlite3 PRIVATE ${setting}=1)
    endif()
  endforeach()
  unset(CMAKE_REQUIRED_DEFINITIONS)
  unset(CMAKE_REQUIRED_LIBRARIES)
endif()
# SQLite's mutexes and its math; loading extensions is left out, so no libdl.
if(NOT WIN32)
  find_package(Threads REQUIRED)
  target_link_libraries(scorebridge_sqlite3 PRIVATE Threads::Threads m)
endif()
# Third-party code: our warning options are not its business.
set_target_properties(scorebridge_sqlite3 PROPERTIES COMPILE_OPTIONS "")
if(NOT MSVC)
  target_compile_options(scorebridge_sqlite3 PRIVATE -w)
endif()
add_library(SQLite::SQLite3 ALIAS scorebridge_sqlite3)

# How this SQLite sleeps and waits for a lock (never installed): a test of the
# suite where the tests are built (the Windows build's run under Wine), and
# checked by the package stage on the portable program's own build.
if(SCOREBRIDGE_TESTS)
  add_executable(scorebridge_sqlite_sleep_check)
else()
  add_executable(scorebridge_sqlite_sleep_check EXCLUDE_FROM_ALL)
endif()
target_sources(scorebridge_sqlite_sleep_check PRIVATE
  "${PROJECT_SOURCE_DIR}/tests/packaging/sqlite_sleep_check.c")
target_link_libraries(scorebridge_sqlite_sleep_check PRIVATE scorebridge_sqlite3)
if(NOT WIN32)
  target_link_libraries(scorebridge_sqlite_sleep_check PRIVATE Threads::Threads)
endif()
