# The rooms of src/ below the run, and the rooms each may include: the
# result type below everything, the text routines on it, the platform on both
# without a database, the access layer on the platform's file questions, and
# what the game's files mean on the access layer. The run may include them
# all. tests/compile/include_direction.cmake checks every include against
# this list, and src/CMakeLists.txt links each room's library to the rooms it
# names, so that the same rules hold for the linker.
set(SCOREBRIDGE_ROOMS_MAY_INCLUDE
  "base" "base"
  "text" "text,base"
  "platform" "platform,text,base"
  "db" "db,text,base,platform"
  "game" "game,db,text,base,platform"
)
