#pragma once

#include "base/result.h"
#include "db/database_error.h"

namespace scorebridge::db {

// Every operation of the access layer yields its value or the database error.
template <class T>
using Result = base::Result<T, DatabaseError>;

}  // namespace scorebridge::db
