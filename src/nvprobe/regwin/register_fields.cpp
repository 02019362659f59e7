/*
 * Maps item numbers to where their values live. System-register items map to RgARMCM byte members
 * through pointers to members. Flag and field items map to a mask, a shift and a register choice
 * (xPSR or FPSCR), taken from a fixed table that is searched linearly.
 */
#include "regwin/register_fields.h"

namespace nvkit::nvprobe {
namespace {

struct NumberedField {
  uint16_t number;
  RegisterField field;
};

// A one-bit field: Bit(29, false) gives mask 0x20000000 and shift 29 in xPSR.
constexpr RegisterField Bit(uint32_t bit, bool fpscr) {
  return {1u << bit, bit, fpscr};
}

// Multi-bit entries: 0x106 covers xPSR bits 16-19, 0x109 covers bits 0-8, and 0x808 covers FPSCR
// bits 22-23. 0x108 has no entry.
constexpr NumberedField kFields[] = {
    {0x101, Bit(31, false)},         {0x102, Bit(30, false)},     {0x103, Bit(29, false)},
    {0x104, Bit(28, false)},         {0x105, Bit(27, false)},     {0x106, {0xFu << 16, 16, false}},
    {0x107, Bit(24, false)},         {0x109, {0x1FFu, 0, false}}, {0x801, Bit(31, true)},
    {0x802, Bit(30, true)},          {0x803, Bit(29, true)},      {0x804, Bit(28, true)},
    {0x805, Bit(26, true)},          {0x806, Bit(25, true)},      {0x807, Bit(24, true)},
    {0x808, {0x3u << 22, 22, true}}, {0x809, Bit(7, true)},       {0x80A, Bit(4, true)},
    {0x80B, Bit(3, true)},           {0x80C, Bit(2, true)},       {0x80D, Bit(1, true)},
    {0x80E, Bit(0, true)},
};

}  // namespace

// Any number other than 0x20-0x22 yields CONTROL, so callers check the 0x20-0x23 range before
// calling.
uint8_t RgARMCM::*SystemByteOf(uint16_t number) {
  switch (number) {
    case 0x20:
      return &RgARMCM::basepri;
    case 0x21:
      return &RgARMCM::primask;
    case 0x22:
      return &RgARMCM::faultmask;
    default:
      return &RgARMCM::control;
  }
}

// Returns the first matching entry; unknown numbers give nullopt.
std::optional<RegisterField> FieldOf(uint16_t number) {
  for (const NumberedField& entry : kFields) {
    if (entry.number == number) return entry.field;
  }
  return std::nullopt;
}

}  // namespace nvkit::nvprobe
