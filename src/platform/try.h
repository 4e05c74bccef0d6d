#pragma once

#include <expected>
#include <utility>

// Q2_TRY(auto name, expression): evaluates an expression that yields a
// std::expected; on failure returns its error from the calling function (which
// returns a std::expected), else assigns the value to the left-hand side.
#define Q2_TRY(lhs, expression) Q2_TRY_IMPL_(Q2_TRY_NAME_(q2_try_, __LINE__), lhs, expression)

#define Q2_TRY_NAME_(a, b) Q2_TRY_JOIN_(a, b)
#define Q2_TRY_JOIN_(a, b) a##b
#define Q2_TRY_IMPL_(tmp, lhs, expression)                  \
  auto tmp = (expression);                                  \
  if (!tmp) return std::unexpected(std::move(tmp).error()); \
  lhs = std::move(*tmp)
