#include "support/game_layouts.h"

namespace scorebridge::testing {

// The layouts live in old_layout.sql and new_layout.sql, which the library
// generator (scripts/make-library) reads too; the build copies them in here.
#include "support/game_layouts_sql.inc"

}  // namespace scorebridge::testing
