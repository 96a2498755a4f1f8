#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "AWgFamily.h"
#include "DDrIOInterface.h"
#include "MvDrvG2.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "TRcFamilySb1.h"
#include "TestTempFolder.h"

// The driver's folder for the simulated generators: the bit file each loads
// when opened and the "MvDrv4.ini" that names its folder, found where
// "MorvaneDxDir" points while the fixture lives. The product's sync-bus-1
// and generator families are entered; each test closes what it opened.
class MorvnG2Fixture : public testing::Test
{
public:
    static constexpr const char* Options = "simulate=1,Cal=0,NoSleep=1";

protected:
    void SetUp() override
    {
        std::vector<uint8_t> bitStream(1000, 0x5A);
        std::fill_n(bitStream.begin(), 4, 0xFF);
        for (const char* model : {"NF866", "NF863"}) {
            m_folder.Write(std::string("fw/") + model + "DefaultFPGA1.bit", bitStream);
        }
        m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\n");
        const char* previous = std::getenv("MorvaneDxDir");
        m_kept = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        TRcFamilySb1::Register();
        AWgFamily::Register();
    }

    void TearDown() override
    {
        MorvnG2_closeAll();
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
        const std::string resource = std::string("PCI::") + model;
        const ViStatus open = MorvnG2_InitWithOptions(resource.c_str(), 0, 0, options, &handle);
        EXPECT_TRUE(open == VI_SUCCESS || open == MORVANE_ERROR_NO_ACCESS) << std::hex << open;
        EXPECT_NE(handle, 0u);
        return handle;
    }

    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};
