// Special function register addresses and PSW bits of the 8051 core, by their architecture names.
#pragma once

#include <cstdint>

namespace nvkit::sim::mcs51 {

enum Sfr : uint8_t {
  kP0 = 0x80,
  kSP = 0x81,
  kDPL = 0x82,
  kDPH = 0x83,
  kPCON = 0x87,
  kTCON = 0x88,
  kTMOD = 0x89,
  kTL0 = 0x8A,
  kTL1 = 0x8B,
  kTH0 = 0x8C,
  kTH1 = 0x8D,
  kP1 = 0x90,
  kSCON = 0x98,
  kSBUF = 0x99,
  kP2 = 0xA0,
  kIE = 0xA8,
  kP3 = 0xB0,
  kIP = 0xB8,
  kPSW = 0xD0,
  kACC = 0xE0,
  kB = 0xF0,
};

enum PswBit : uint8_t {
  kPswP = 0x01,  // parity of A, kept by the hardware
  kPswF1 = 0x02,
  kPswOV = 0x04,
  kPswRS = 0x18,  // register bank select (RS1:RS0)
  kPswF0 = 0x20,
  kPswAC = 0x40,
  kPswCY = 0x80,
};

}  // namespace nvkit::sim::mcs51
