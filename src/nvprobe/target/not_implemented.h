// Port operations this driver does not implement: each shows its signature in a box with OK and
// fails with kPortFailed, its outputs zeroed, so no caller goes on as if it had worked. Block
// operations refuse a count that is not a multiple of 4 or above kMaxBlockBytes first.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "target/port_operations.h"

namespace nvkit::nvprobe {

// A signature text as a template argument.
template <std::size_t N>
struct Signature {
  char text[N];
  constexpr Signature(const char (&source)[N]) { std::copy_n(source, N, text); }  // NOLINT
};

// Shows "Todo: \nImplement Function: " followed by the signature; returns kPortFailed.
int RefuseTodo(PortHost& host, const char* signature);

// Register and word accesses: a value out is zeroed.
template <Signature S, typename Address, typename Value>
int Todo(PortHost& host, Address, Value value) {
  if constexpr (std::is_pointer_v<Value> && !std::is_const_v<std::remove_pointer_t<Value>>) {
    if (value != nullptr) *value = 0;
  }
  return RefuseTodo(host, S.text);
}

// Buffers of `count` bytes: a buffer to be filled is zeroed. `Address` is a value (block
// operations) or the caller's in/out address, which keeps the address that failed.
template <Signature S, typename Address, typename Data>
int TodoBytes(PortHost& host, Address, Data data, uint32_t count) {
  if constexpr (!std::is_const_v<std::remove_pointer_t<Data>>) {
    if (data != nullptr) std::fill_n(data, count, uint8_t{0});
  }
  return RefuseTodo(host, S.text);
}

template <Signature S, typename Data>
int TodoBlock(PortHost& host, uint32_t address, Data data, uint32_t count) {
  if (count % 4 != 0 || count > kMaxBlockBytes) return kPortFailed;
  return TodoBytes<S>(host, address, data, count);
}

template <Signature S>
int TodoGetRegisters(PortHost& host, RgARMCM* core, RgARMFPU* fpu, uint64_t) {
  if (core != nullptr) *core = RgARMCM{};
  if (fpu != nullptr) *fpu = RgARMFPU{};
  return RefuseTodo(host, S.text);
}

template <Signature S, typename... Args>
int TodoAction(PortHost& host, Args...) {
  return RefuseTodo(host, S.text);
}

template <Signature S>
int TodoResult(PortHost& host, uint32_t* result) {
  if (result != nullptr) *result = 0;
  return RefuseTodo(host, S.text);
}

}  // namespace nvkit::nvprobe
