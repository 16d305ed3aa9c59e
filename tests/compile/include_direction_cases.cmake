# Drives include_direction.cmake over small trees, each with the rooms' folders
# and one source that includes one header: the includes the rooms' order
# allows must pass, and each one it forbids must be refused, naming the source.
# Run with -DCHECK=<include_direction.cmake> -DWORK=<scratch folder>.
cmake_policy(SET CMP0007 NEW)

set(cases
  # source                          its include                     refused
  "src/text/utf8.cc"                "#include \"text/utf8.h\""        ""
  "src/text/utf8.cc"                "#include \"unicode_tables.inc\"" ""
  "src/text/utf8.cc"                "#include \"db/row.h\""           "text includes no room but text"
  "src/text/utf8.cc"                "#include \"platform/console.h\"" "text includes no room but text"
  "src/text/utf8.cc"                "#include \"game/pair_probe.h\""  "text includes no room but text"
  "src/text/utf8.cc"                "#include <sqlite3.h>"            "knows no database"
  "src/db/row.cc"                   "#include \"db/row.h\""           ""
  "src/db/row.cc"                   "#include \"text/utf8.h\""        ""
  "src/db/row.cc"                   "#include <sqlite3.h>"            ""
  "src/db/row.cc"                   "#include \"game/pair_probe.h\""  "db includes no room but db,text"
  "src/db/row.h"                    "#  include \"run/score.h\""      "db includes no room but db,text"
  "src/db/look_only_vfs.cc"         "#include \"platform/file_identity.h\"" ""
  "src/db/look_only_vfs.cc"         "#include \"platform/dialog.h\""  "only run,platform may include it"
  "src/db/row.cc"                   "#include \"platform/console.h\"" "only run,platform may include it"
  "src/db/row.cc"                   "#include \"newroom/thing.h\""    "db includes no room but db,text"
  "src/db/row.h"                    "#include <sqlite3.h>"            "no header of ours includes it"
  "src/platform/dialog_gtk.cc"      "#include \"platform/dialog.h\""  ""
  "src/platform/dialog_gtk.cc"      "#include \"text/dialog_text.h\"" ""
  "src/platform/dialog_gtk.cc"      "#include <gdk/gdkwayland.h>"     ""
  "src/platform/file_access.h"      "#include \"db/connection.h\""    "platform includes no room but platform,text"
  "src/platform/file_access.h"      "#include \"game/pair_probe.h\""  "platform includes no room but platform,text"
  "src/platform/file_access.h"      "#include \"run/message.h\""      "platform includes no room but platform,text"
  "src/platform/file_access_posix.cc" "#include <sqlite3.h>"          "knows no database"
  "src/game/pair_probe.cc"          "#include \"db/queries.h\""       ""
  "src/game/pair_probe.cc"          "#include \"platform/file_access.h\"" ""
  "src/game/pair_probe.cc"          "#include \"run/message.h\""      "only run may include it"
  "src/game/pair_probe.cc"          "#include \"platform/dialog.h\""  "only run,platform may include it"
  "src/game/pair_probe.cc"          "#include \"platform/console.h\"" "only run,platform may include it"
  "src/game/pair_probe.cc"          "#include \"platform/platform.h\"" "only run,platform may include it"
  "src/newroom/thing.cc"            "#include \"run/run.h\""          "only run may include it"
  "src/run/run.cc"                  "#include \"platform/dialog.h\""  ""
  "src/run/run.cc"                  "#include \"game/pair_probe.h\""  ""
  "src/run/run.cc"                  "#include \"db/queries.h\""       ""
  "src/text/quoted.cc"              "#include \"base/result.h\""      ""
  "src/platform/console.h"          "#include \"base/result.h\""      ""
  "src/base/result.h"               "#include \"text/utf8.h\""        "base includes no room but base"
  "src/base/result.h"               "#include \"db/result.h\""        "base includes no room but base"
  "src/game/database_probe.cc"      "#include <sqlite3.h>"            "only the access layer's sources include it"
  "src/run/run.cc"                  "#include <sqlite3.h>"            "only the access layer's sources include it"
)

set(failures)
set(index 0)
while(cases)
  list(POP_FRONT cases source include refused)
  math(EXPR index "${index} + 1")
  set(tree ${WORK}/case_${index})
  file(REMOVE_RECURSE ${tree})
  # A room that none of the rules names is a room all the same.
  foreach(room base db game platform run text newroom)
    file(MAKE_DIRECTORY ${tree}/src/${room})
  endforeach()
  file(WRITE ${tree}/${source} "// A source of the case.\n${include}\n")
  execute_process(COMMAND ${CMAKE_COMMAND} -DROOT=${tree} -P ${CHECK} RESULT_VARIABLE status
                  OUTPUT_VARIABLE output ERROR_VARIABLE output)
  set(case "${source} with ${include}")
  if(refused STREQUAL "")
    if(NOT status EQUAL 0)
      list(APPEND failures "refused although allowed: ${case}\n${output}")
    endif()
  elseif(status EQUAL 0)
    list(APPEND failures "passed although forbidden: ${case}")
  else()
    string(REPLACE "\n" " " flat "${output}")
    string(REGEX REPLACE "[ \t]+" " " flat "${flat}")
    string(FIND "${flat}" "${source}" named)
    string(FIND "${flat}" "${refused}" reason)
    if(named EQUAL -1 OR reason EQUAL -1)
      list(APPEND failures "refused without naming ${source} and '${refused}': ${case}\n${output}")
    endif()
  endif()
endwhile()
if(failures)
  list(JOIN failures "\n" text)
  message(FATAL_ERROR "${text}")
endif()
