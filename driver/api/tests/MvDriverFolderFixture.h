#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "MvDrvGeneric.h"
#include "TestTempFolder.h"

// A driver folder for simulated modules that load bit files when opened:
// the files and the "MvDrv4.ini" that names their folder, found where
// "MorvaneDxDir" points while the fixture lives. Each test closes what it
// opened; the folder and the former "MorvaneDxDir" go back at the end.
class MvDriverFolderFixture : public testing::Test
{
protected:
    // Writes "fw/<name>.bit" for each name, a stream a simulated FPGA takes
    // (it starts with four 0xFF bytes), then enters the folder.
    void EnterFolder(const std::vector<std::string>& bitFiles)
    {
        std::vector<uint8_t> bitStream(1000, 0x5A);
        std::fill_n(bitStream.begin(), 4, 0xFF);
        for (const std::string& name : bitFiles) {
            m_folder.Write("fw/" + name + ".bit", bitStream);
        }
        m_folder.Write("MvDrv4.ini", "FPGAPATH=" + m_folder.PathOf("fw") + "\n");
        const char* previous = std::getenv("MorvaneDxDir");
        m_kept = previous != nullptr ? std::optional<std::string>(previous) : std::nullopt;
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
        // The driver reads its ini once, when its manager is made: a manager
        // an earlier test left behind would keep that test's folder.
        Morvn_closeAll();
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

    TestTempFolder m_folder;
    std::optional<std::string> m_kept;
};
