#include "TestFamilies.h"

#include <cstring>

#include "DDrBoardList.h"
#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "DDrModel.h"
#include "DDrStatus.h"
#include "TestBoard.h"
#include "TestInstr.h"

namespace {

int32_t s_findStatus = 0;
int32_t s_simulatedCount = 0;

struct Family {
  int32_t boardType;
  int32_t zkbusType;
  char const* model;
};

constexpr Family TestFamilyTable[] = {{-4, 1, "KX823"}, {1, 2, "NF866"}, {2, 3, "QNT9066"}, {-8, 0, "JR596"}};

template <int32_t ZkbusType>
DDrBoard* MakeTestBoard(DDrDevice& device, UTlIniFile const& iniFile, DDrGeoMap const& geoMap) {
  return new TestBoard(device, iniFile, geoMap, ZkbusType);
}

DDrInstr* MakeTestInstr(DDrInstrId const& identifier, DDrDevice* /*masterDevice*/) {
  return new TestInstr(identifier);
}

DDrBoard* FirstOfChain(DDrBoards& chain) { return chain.empty() ? nullptr : chain.front(); }

DDrStatus ConnectedToFirst(DDrSimOptions const& options, DDrBoards& group, DDrBoards& chain) {
  if (group.empty()) {
    return DDrStatus();
  }
  DDrBoard* const first = group.front();
  chain.push_back(first);
  group.erase(group.begin());
  for (auto board = group.begin(); board != group.end();) {
    if (first->ZKBUSConnectionExistWith(*board, options)) {
      chain.push_back(*board);
      board = group.erase(board);
    } else {
      ++board;
    }
  }
  return DDrStatus();
}

DDrStatus FindTestDevices(DDrIOInterface& /*io*/, int32_t /*findWhat*/) { return s_findStatus; }

DDrStatus NewTestDeviceSim(DDrIOInterface& io, DDrModel const& model, DDrSimOptions const& /*options*/,
                           UTlIniFile const& /*iniFile*/, DDrDevice*& device) {
  TestDevice::Setup setup;
  setup.model = model.name;
  setup.serial = 2000 + s_simulatedCount;
  setup.boardType = TestFamilies::BoardTypeOfModel(model.name);
  setup.bus = 100;
  setup.slot = s_simulatedCount++;
  setup.simulated = true;
  device = new TestDevice(setup);
  return io.AddNewDevice(device);
}

}  // namespace

TestFamilies::TestFamilies() {
  s_findStatus = 0;
  s_simulatedCount = 0;
  DDrBoardList::RegisterBoardFactory(-4, &MakeTestBoard<1>);
  DDrBoardList::RegisterBoardFactory(1, &MakeTestBoard<2>);
  DDrBoardList::RegisterBoardFactory(2, &MakeTestBoard<3>);
  DDrBoardList::RegisterBoardFactory(-8, &MakeTestBoard<0>);
  for (Family const& family : TestFamilyTable) {
    DDrInstrList::RegisterInstrFactory(family.boardType, &MakeTestInstr);
  }
  for (int32_t busType = 1; busType <= 3; ++busType) {
    DDrManager::SetZkbusHooks(busType, &FirstOfChain, &ConnectedToFirst);
  }
  DDrManager::SetDeviceLayerHooks(&FindTestDevices, &NewTestDeviceSim);
}

TestFamilies::~TestFamilies() {
  DDrMgrDelete();
  DDrIOInterface::Delete(false);
  for (Family const& family : TestFamilyTable) {
    DDrBoardList::RegisterBoardFactory(family.boardType, nullptr);
    DDrInstrList::RegisterInstrFactory(family.boardType, nullptr);
  }
  for (int32_t busType = 1; busType <= 3; ++busType) {
    DDrManager::SetZkbusHooks(busType, nullptr, nullptr);
  }
  DDrManager::SetDeviceLayerHooks(nullptr, nullptr);
}

TestDevice* TestFamilies::AddDevice(TestDevice::Setup const& setup) {
  auto* const device = new TestDevice(setup);
  DDrIOInterface::Get()->AddNewDevice(device);
  return device;
}

TestDevice* TestFamilies::AddModule(char const* model, int32_t serial, int32_t bus, int32_t slot,
                                    char const* resourceName) {
  TestDevice::Setup setup;
  setup.model = model;
  setup.serial = serial;
  setup.boardType = BoardTypeOfModel(model);
  setup.bus = bus;
  setup.slot = slot;
  setup.resourceName = resourceName;
  return AddDevice(setup);
}

void TestFamilies::SetFindStatus(int32_t code) { s_findStatus = code; }

int32_t TestFamilies::BoardTypeOfModel(char const* model) {
  for (Family const& family : TestFamilyTable) {
    if (std::strcmp(family.model, model) == 0) {
      return family.boardType;
    }
  }
  return -4;
}

TestInstr* TestFamilies::Instr(int32_t handle) {
  return dynamic_cast<TestInstr*>(DDrMgr()->GetInstrList().GetInstr(handle));
}
