#pragma once

#include <cstdint>

// The registry of live instruments, keyed by instrument identifier.
class DDrInstrList {
public:
  // The family of C functions that asks the registry for an instrument.
  enum InterfaceType : int32_t {
    InterfaceGeneric = 0,
    InterfaceDigitizer = 1,
    InterfaceGeneratorG2 = 2,
    InterfaceTdc = 3,
    InterfaceGeneratorG4 = 4,
  };
};
