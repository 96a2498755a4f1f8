#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "DDrDevice.h"
#include "DDrStatus.h"

class TestDesc;

// A module on a bus that answers from memory: its descriptor, bus position,
// open state and kernel answers are the test's.
class TestDevice : public DDrDevice {
public:
  struct Setup {
    char const* model = "KX823";
    int32_t serial = 1000;
    int32_t boardType = -4;
    int32_t bus = 1;
    int32_t slot = 2;
    bool simulated = false;
    std::string resourceName;
    int32_t descReadState = DescriptorRead;
  };

  explicit TestDevice(Setup const& setup);
  ~TestDevice() override;

  DDrStatus Open() override;
  DDrStatus Close() override;
  bool IsOpen() override { return m_open; }
  DDrInstrId GetFutureInstrID() const override;
  DDrStatus GetVersion(int32_t* version) override;
  DDrStatus PowerDevice(bool on) override;
  DDrStatus ReadResourcesAndEEPROM(bool resources, bool eeprom) override;

  TestDesc& GetTestDesc() const;
  void SetOpenStatus(DDrStatus const& status) { m_openStatus = status; }
  void SetKernelVersion(int32_t version) { m_kernelVersion = version; }
  void SetPowerStatus(DDrStatus const& status) { m_powerStatus = status; }
  int32_t GetOpenCount() const { return m_openCount; }

  // Devices alive, so tests see that closing frees them.
  static int32_t GetAlive() { return s_alive.load(); }

private:
  static std::atomic<int32_t> s_alive;

  bool m_open = false;
  int32_t m_openCount = 0;
  DDrStatus m_openStatus;
  DDrStatus m_powerStatus;
  int32_t m_kernelVersion = -1;
};
