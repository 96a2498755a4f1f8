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
    static_assert(std::size(TestFamilyTable) == NbrFamilies &&
                  std::size(TestSimBoardCodes) == NbrSimBoardCodes);
    constexpr DDrBoardList::BoardFactory Boards[NbrFamilies] = {&MakeTestBoard<1>, &MakeTestBoard<2>,
                                                                &MakeTestBoard<3>, &MakeTestBoard<0>};
    for (size_t index = 0; index < NbrFamilies; ++index) {
        const Family& family = TestFamilyTable[index];
        m_previousBoards[index] = DDrBoardList::RegisterBoardFactory(family.boardType, Boards[index]);
        m_previousInstrs[index] = DDrInstrList::RegisterInstrFactory(family.boardType, &MakeTestInstr);
        m_previousKinds[index] = DDrDescManager::RegisterKind(DescKindOf(family), &TestDesc::Make);
    }
    for (size_t index = 0; index < NbrSimBoardCodes; ++index) {
        m_previousSimBoards[index] =
            DDrDeviceSim::RegisterSimBoard(TestSimBoardCodes[index], &TestSimBoard::Make);
    }
    for (int32_t busType = 1; busType <= 3; ++busType) {
        const auto index = static_cast<size_t>(busType - 1);
        DDrManager::GetZkbusHooks(busType, &m_previousMasters[index], &m_previousConnected[index]);
        DDrManager::SetZkbusHooks(busType, &FirstOfChain, &ConnectedToFirst);
    }
    UseStandIn();
}

TestFamilies::~TestFamilies()
{
    DDrMgrDelete();
    DDrIOInterface::Delete(false);
    for (size_t index = 0; index < NbrFamilies; ++index) {
        const Family& family = TestFamilyTable[index];
        DDrBoardList::RegisterBoardFactory(family.boardType, m_previousBoards[index]);
        DDrInstrList::RegisterInstrFactory(family.boardType, m_previousInstrs[index]);
        DDrDescManager::RegisterKind(DescKindOf(family), m_previousKinds[index]);
    }
    for (size_t index = 0; index < NbrSimBoardCodes; ++index) {
        DDrDeviceSim::RegisterSimBoard(TestSimBoardCodes[index], m_previousSimBoards[index]);
    }
    for (int32_t busType = 1; busType <= 3; ++busType) {
        const auto index = static_cast<size_t>(busType - 1);
        DDrManager::SetZkbusHooks(busType, m_previousMasters[index], m_previousConnected[index]);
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
