#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "MvDrvG4.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "MvStatusCodes.h"
#include "TestTempFolder.h"

// The driver's folder for the simulated third-generation generators: the
// bit files their FPGAs load when opened and the "MvDrv4.ini" that names
// their folder, found where "MorvaneDxDir" points while the fixture lives.
// The library's families are entered; each test closes what it opened.
class MvG4Fixture : public testing::Test
{
public:
    static constexpr const char* Options = "simulate=1,CalSim=1,Cal=0,NoSleep=1";

protected:
    void SetUp() override
    {
        std::vector<uint8_t> bitStream(1000, 0x5A);
        std::fill_n(bitStream.begin(), 4, 0xFF);
        for (const char* model : {"QNT9066", "ZNT8966", "XNT9966", "KX858"}) {
            for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
                m_folder.Write(std::string("fw/") + model + fpga + ".bit", bitStream);
            }
        }
        m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\n");
        const char* previous = std::getenv("MorvaneDxDir");
        m_kept = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        MvDrvLibrary::Register();
    }

    void TearDown() override
    {
        Morvn_closeAll();
        DDrIOInterface::Delete(false);
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }

    // Without the kernel module the search reports that it found no access;
    // the simulated module opens all the same.
    static ViSession Open(const char* model, const char* options = Options)
    {
        ViSession handle = 0;
        std::string resource = std::string("PCI::") + model;
        const ViStatus open = MvG4_InitWithOptions(resource.data(), 0, 0, options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }

    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};
