#include "TestFamilies.h"

#include <cerrno>
#include <cstring>

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrIOInterface.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "DDrModelList.h"
#include "DDrStatus.h"
#include "TestBoard.h"
#include "TestDesc.h"
#include "TestInstr.h"
#include "TestSimBoard.h"

TestFamilies* TestFamilies::s_current = nullptr;

namespace {

struct Family
{
    int32_t boardType;
    int32_t zkbusType;
    const char* model;
};

constexpr Family TestFamilyTable[] = {{-4, 1, "KX823"}, {1, 2, "NF866"}, {2, 3, "QNT9066"}, {-8, 0, "JR596"}};
// The families' simulated boards by family code: the codes of the test
// models with a class of their own, and the class of all other families.
constexpr int32_t TestSimBoardCodes[] = {8, 9, 10, DDrDeviceSim::OtherFamilies};

template <int32_t ZkbusType>
DDrBoard* MakeTestBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TestBoard(device, iniFile, geoMap, ZkbusType);
}

DDrInstr* MakeTestInstr(const DDrInstrId& identifier, DDrDevice* /*masterDevice*/)
{
    return new TestInstr(identifier);
}

DDrBoard* FirstOfChain(DDrBoards& chain)
{
    return chain.empty() ? nullptr : chain.front();
}

DDrStatus ConnectedToFirst(const DDrSimOptions& options, DDrBoards& group, DDrBoards& chain)
{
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

int32_t DescKindOf(const Family& family)
{
    return DDrModelList::GetModelFromName(family.model).descKind;
}

} // namespace

TestFamilies::TestFamilies()
{
    s_current = this;
    DDrBoardList::RegisterBoardFactory(-4, &MakeTestBoard<1>);
    DDrBoardList::RegisterBoardFactory(1, &MakeTestBoard<2>);
    DDrBoardList::RegisterBoardFactory(2, &MakeTestBoard<3>);
    DDrBoardList::RegisterBoardFactory(-8, &MakeTestBoard<0>);
    for (const Family& family : TestFamilyTable) {
        DDrInstrList::RegisterInstrFactory(family.boardType, &MakeTestInstr);
        DDrDescManager::RegisterKind(DescKindOf(family), &TestDesc::Make);
    }
    for (int32_t code : TestSimBoardCodes) {
        DDrDeviceSim::RegisterSimBoard(code, &TestSimBoard::Make);
    }
    for (int32_t busType = 1; busType <= 3; ++busType) {
        DDrManager::SetZkbusHooks(busType, &FirstOfChain, &ConnectedToFirst);
    }
    UseStandIn();
}

TestFamilies::~TestFamilies()
{
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
    for (const Family& family : TestFamilyTable) {
        DDrBoardList::RegisterBoardFactory(family.boardType, nullptr);
        DDrInstrList::RegisterInstrFactory(family.boardType, nullptr);
        DDrDescManager::RegisterKind(DescKindOf(family), nullptr);
    }
    for (int32_t code : TestSimBoardCodes) {
        DDrDeviceSim::RegisterSimBoard(code, nullptr);
    }
    for (int32_t busType = 1; busType <= 3; ++busType) {
        DDrManager::SetZkbusHooks(busType, nullptr, nullptr);
    }
    s_current = nullptr;
}

void TestFamilies::UseStandIn()
{
    DDrIOInterface::Get()->SetKernelModulePort(s_current->m_port);
}

TestDevice* TestFamilies::AddDevice(const TestDevice::Setup& setup)
{
    UseStandIn();
    auto* const device = new TestDevice(setup);
    // Read once, so that boards can be made on it without a discovery.
    device->Open();
    device->Close();
    DDrIOInterface::Get()->AddNewDevice(device);
    return device;
}

TestDevice* TestFamilies::AddModule(const char* model, int32_t serial, int32_t bus, int32_t slot,
                                    const char* resourceName)
{
    TestDevice::Setup setup;
    setup.model = model;
    setup.serial = serial;
    setup.bus = bus;
    setup.slot = slot;
    setup.resourceName = resourceName;
    return AddDevice(setup);
}

void TestFamilies::FailSearch()
{
    UseStandIn();
    s_current->m_kernel.FailOpen(kmod::KernelModule::ControlNode, EACCES);
}

int32_t TestFamilies::BoardTypeOfModel(const char* model)
{
    for (const Family& family : TestFamilyTable) {
        if (std::strcmp(family.model, model) == 0) {
            return family.boardType;
        }
    }
    return -4;
}

TestInstr* TestFamilies::Instr(int32_t handle)
{
    return dynamic_cast<TestInstr*>(DDrMgr()->GetInstrList().GetInstr(handle));
}
