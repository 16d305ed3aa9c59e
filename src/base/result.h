#pragma once

#include <utility>

#include <tl/expected.hpp>

namespace scorebridge::base {

// An operation's value, or the error that tells why there is none. Every
// layer's operations yield one; each layer names its own error type. A result
// that is dropped unread is a failure that nobody hears of, so it does not
// build.
template <class T, class E>
class [[nodiscard]] Result : public tl::expected<T, E> {
 public:
  using tl::expected<T, E>::expected;
  Result() = default;
  // What tl::expected's own operations (and_then, map) hand back.
  Result(tl::expected<T, E> other) : tl::expected<T, E>(std::move(other)) {}
};

}  // namespace scorebridge::base

// Hands the error of a failed Result back to the caller, whose own error type
// must be constructible from it.
#define SB_TRY(expr_)                                                \
  do {                                                               \
    auto&& sb_try_result_ = (expr_);                                 \
    if (!sb_try_result_) {                                           \
      return tl::make_unexpected(std::move(sb_try_result_).error()); \
    }                                                                \
  } while (false)

#define SB_TRY_CONCAT_INNER_(a_, b_) a_##b_
#define SB_TRY_CONCAT_(a_, b_) SB_TRY_CONCAT_INNER_(a_, b_)

// Declares `decl_` from the value of a Result, or hands its error back.
#define SB_TRY_ASSIGN(decl_, expr_) \
  SB_TRY_ASSIGN_IMPL_(SB_TRY_CONCAT_(sb_try_value_, __LINE__), decl_, expr_)
#define SB_TRY_ASSIGN_IMPL_(tmp_, decl_, expr_)          \
  auto tmp_ = (expr_);                                   \
  if (!tmp_) {                                           \
    return tl::make_unexpected(std::move(tmp_).error()); \
  }                                                      \
  decl_ = std::move(*tmp_)
