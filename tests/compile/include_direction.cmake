# Fails when a source of the program includes a room that it must not reach,
# so that the rooms keep their order: the text routines stand alone, the
# platform knows no database, the access layer stands on them and the
# platform's file questions, and only the run reaches the run and the console
# and the dialog. Run with -DROOT=<source tree>.
#
# A room is a folder of src/, and an include names one when its path starts
# with that folder ("db/row.h"); the rooms are read from the tree, so a new
# room is one that the text routines and the access layer cannot reach either.
cmake_policy(SET CMP0007 NEW)

# A room, and the rooms it may include (every other one is refused), as the
# libraries link them.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/rooms.cmake)
set(may_include ${SCOREBRIDGE_ROOMS_MAY_INCLUDE})
# A header pattern, and the rooms that may include it: the run alone, and the
# console and the dialog only where they are made and used.
set(reserved_headers
  "^run/" "run"
  "^platform/(platform|console|dialog)[a-z_]*\\.h$" "run,platform"
)
# SQLite's header: in the access layer's sources alone, never in a header of
# ours and never in the rooms that know no database.
set(sqlite_header "sqlite3.h")
set(rooms_without_database "base" "text" "platform")

file(GLOB entries LIST_DIRECTORIES true RELATIVE ${ROOT}/src ${ROOT}/src/*)
set(rooms)
foreach(entry IN LISTS entries)
  if(IS_DIRECTORY ${ROOT}/src/${entry})
    list(APPEND rooms ${entry})
  endif()
endforeach()

file(GLOB_RECURSE sources RELATIVE ${ROOT} ${ROOT}/src/*.h ${ROOT}/src/*.cc)
set(offenders)
foreach(source IN LISTS sources)
  string(REGEX REPLACE "^src/([^/]*)/.*" "\\1" from "${source}")
  if(from STREQUAL source)
    continue()
  endif()
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<]")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[\"<]([^\">]*)[\">].*" "\\1" header "${line}")
    set(refusal "")
    string(REGEX REPLACE "/.*" "" to "${header}")
    list(FIND rooms "${to}" known)
    if(NOT to STREQUAL header AND known GREATER -1)
      set(rules ${may_include})
      while(rules)
        list(POP_FRONT rules room allowed)
        string(REPLACE "," ";" allowed "${allowed}")
        if(from STREQUAL room)
          list(FIND allowed "${to}" found)
          if(found EQUAL -1)
            string(REPLACE ";" "," allowed "${allowed}")
            list(APPEND refusal "src/${from} includes no room but ${allowed}")
          endif()
        endif()
      endwhile()
      set(rules ${reserved_headers})
      while(rules)
        list(POP_FRONT rules pattern allowed)
        string(REPLACE "," ";" allowed "${allowed}")
        list(FIND allowed "${from}" found)
        if(header MATCHES "${pattern}" AND found EQUAL -1)
          string(REPLACE ";" "," allowed "${allowed}")
          list(APPEND refusal "only ${allowed} may include it")
        endif()
      endwhile()
    elseif(header STREQUAL sqlite_header)
      list(FIND rooms_without_database "${from}" found)
      if(found GREATER -1)
        set(refusal "src/${from} knows no database")
      elseif(source MATCHES "\\.h$")
        set(refusal "no header of ours includes it")
      elseif(NOT from STREQUAL "db")
        set(refusal "only the access layer's sources include it")
      endif()
    endif()
    if(refusal)
      string(REPLACE ";" "; " refusal "${refusal}")
      list(APPEND offenders "${source}: ${header} (${refusal})")
    endif()
  endforeach()
endforeach()
if(offenders)
  list(JOIN offenders "\n  " text)
  message(FATAL_ERROR "A room includes one that it must not reach:\n  ${text}")
endif()
