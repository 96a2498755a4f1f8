#pragma once

#include <array>
#include <cstdint>

#include "DDrBoardList.h"
#include "DDrDescManager.h"
#include "DDrDeviceSim.h"
#include "DDrInstrList.h"
#include "DDrManager.h"
#include "KernelModule.h"
#include "TestDevice.h"
#include "TestKmodPort.h"

class DDrStatus;
class TestInstr;

// Small instrument families for tests, entered in the factory tables while an
// object of this class lives: board type -4 on sync bus 1 (model KX823),
// 1 on sync bus 2 (NF866), 2 on sync bus 3 (QNT9066) and -8 with no sync bus
// (JR596), with their descriptor class TestDesc and their simulated board
// TestSimBoard. What they replace is put back at the end. The device layer's search finds the kernel module's
// stand-in with no module on it, and the physical modules the test adds. Destruction deletes the manager and
// the device layer.
class TestFamilies
{
public:
    TestFamilies();
    TestFamilies(const TestFamilies&) = delete;
    TestFamilies& operator=(const TestFamilies&) = delete;
    ~TestFamilies();

    // A module the next discovery finds, its resources and descriptor read.
    static TestDevice* AddDevice(const TestDevice::Setup& setup);
    // The same for a module of one of the test families' models.
    static TestDevice* AddModule(const char* model, int32_t serial, int32_t bus, int32_t slot,
                                 const char* resourceName = "");
    // The next search cannot reach the kernel module.
    static void FailSearch();
    static int32_t BoardTypeOfModel(const char* model);
    static TestInstr* Instr(int32_t handle);

private:
    // The device layer made after a deletion searches the stand-in too.
    static void UseStandIn();

    static TestFamilies* s_current;

    static constexpr size_t NbrFamilies = 4;
    static constexpr size_t NbrSimBoardCodes = 4;
    static constexpr size_t NbrBusTypes = 3;

    std::array<DDrBoardList::BoardFactory, NbrFamilies> m_previousBoards{};
    std::array<DDrInstrList::InstrFactory, NbrFamilies> m_previousInstrs{};
    std::array<DDrDescManager::Maker, NbrFamilies> m_previousKinds{};
    std::array<DDrDeviceSim::Maker, NbrSimBoardCodes> m_previousSimBoards{};
    std::array<DDrManager::GetMasterHook, NbrBusTypes> m_previousMasters{};
    std::array<DDrManager::GetConnectedHook, NbrBusTypes> m_previousConnected{};
    kmod::KernelModule m_kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort m_port{m_kernel};
};
