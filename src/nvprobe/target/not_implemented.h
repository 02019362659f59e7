// Port operations this driver does not implement: each shows its signature in a box with OK and
// answers 0, so callers go on as if it had worked. Block operations refuse a count that is not a
// multiple of 4 or above kMaxBlockBytes first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "target/port_operations.h"

namespace nvkit::nvprobe {

// A signature text as a template argument.
template <std::size_t N>
struct Signature {
  char text[N];
  constexpr Signature(const char (&source)[N]) { std::copy_n(source, N, text); }  // NOLINT
};

// Shows "Todo: \nImplement Function: " followed by the signature.
void ShowTodo(Driver& driver, const char* signature);

template <Signature S, typename... Args>
int Todo(Driver& driver, Args...) {
  ShowTodo(driver, S.text);
  return 0;
}

template <Signature S, typename Data>
int TodoBlock(Driver& driver, uint32_t, Data, uint32_t count) {
  if (count % 4 != 0 || count > kMaxBlockBytes) return 1;
  ShowTodo(driver, S.text);
  return 0;
}

}  // namespace nvkit::nvprobe
