#include "TestDevice.h"

#include <memory>
#include <vector>

#include "DDrModelList.h"
#include "TestDesc.h"

std::atomic<int32_t> TestDevice::s_alive{0};

TestDevice::TestDevice(Setup const& setup) {
  SetBusSlot(setup.bus, setup.slot);
  SetSimulated(setup.simulated);
  SetResourceName(setup.resourceName);
  DDrModel const model = DDrModelList::GetModelFromName(setup.model);
  SetDesc(std::make_unique<TestDesc>(model, setup.serial, static_cast<DDrDesc::BoardType>(setup.boardType)),
          std::vector<int32_t>(128, 0), setup.descReadState);
  ++s_alive;
}

TestDevice::~TestDevice() { --s_alive; }

TestDesc& TestDevice::GetTestDesc() const { return static_cast<TestDesc&>(*GetDesc()); }

DDrStatus TestDevice::Open() {
  ++m_openCount;
  if (m_openStatus.GetSeverity() < 2) {
    m_open = true;
  }
  return m_openStatus;
}

DDrStatus TestDevice::Close() {
  m_open = false;
  return DDrStatus();
}

DDrInstrId TestDevice::GetFutureInstrID() const {
  return IsSimulated() ? DDrInstrId(GetDeviceNb() + 0x70000000, 0) : DDrDevice::GetFutureInstrID();
}

DDrStatus TestDevice::GetVersion(int32_t* version) {
  *version = m_kernelVersion;
  return DDrStatus();
}

DDrStatus TestDevice::PowerDevice(bool /*on*/) { return m_powerStatus; }

DDrStatus TestDevice::ReadResourcesAndEEPROM(bool /*resources*/, bool /*eeprom*/) { return DDrStatus(); }
