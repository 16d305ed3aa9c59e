#pragma once

#include <tl/expected.hpp>

#include "db/database_error.h"

namespace scorebridge::db {

// Every operation of the access layer yields its value or the database error.
template <class T>
using Result = tl::expected<T, DatabaseError>;

}  // namespace scorebridge::db

// Hands the error of a failed Result back to the caller.
#define TRY(expr_)                                                \
  do {                                                            \
    auto&& try_result_ = (expr_);                                 \
    if (!try_result_) {                                           \
      return tl::make_unexpected(std::move(try_result_).error()); \
    }                                                             \
  } while (false)

#define TRY_CONCAT_INNER_(a_, b_) a_##b_
#define TRY_CONCAT_(a_, b_) TRY_CONCAT_INNER_(a_, b_)

// Declares `decl_` from the value of a Result, or hands its error back.
#define TRY_ASSIGN(decl_, expr_) TRY_ASSIGN_IMPL_(TRY_CONCAT_(try_value_, __LINE__), decl_, expr_)
#define TRY_ASSIGN_IMPL_(tmp_, decl_, expr_)             \
  auto tmp_ = (expr_);                                   \
  if (!tmp_) {                                           \
    return tl::make_unexpected(std::move(tmp_).error()); \
  }                                                      \
  decl_ = std::move(*tmp_)
