#pragma once

#include <cstdint>

#include "TestDevice.h"

class DDrStatus;
class TestInstr;

// Small instrument families for tests, entered in the factory tables while an
// object of this class lives: board type -4 on sync bus 1 (model KX823),
// 1 on sync bus 2 (NF866), 2 on sync bus 3 (QNT9066) and -8 with no sync bus
// (JR596). Simulated modules of those models are made on one bus, so the sync
// bus links them unless the simulation options cut the links. Destruction
// deletes the manager and the device layer.
class TestFamilies {
public:
  TestFamilies();
  TestFamilies(TestFamilies const&) = delete;
  TestFamilies& operator=(TestFamilies const&) = delete;
  ~TestFamilies();

  // A module the next discovery finds.
  static TestDevice* AddDevice(TestDevice::Setup const& setup);
  // The same for a module of one of the test families' models.
  static TestDevice* AddModule(char const* model, int32_t serial, int32_t bus, int32_t slot,
                               char const* resourceName = "");
  static void SetFindStatus(int32_t code);
  static int32_t BoardTypeOfModel(char const* model);
  static TestInstr* Instr(int32_t handle);
};
