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
