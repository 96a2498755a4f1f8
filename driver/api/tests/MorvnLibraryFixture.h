#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "DDrIOInterface.h"
#include "DDrManager.h"
#include "KernelModule.h"
#include "MvDrvGeneric.h"
#include "MvDrvLibrary.h"
#include "TestHQ896Folder.h"
#include "TestKmodPort.h"
#include "TestWaitClock.h"

// The report lines a self-test handed to its callback.
struct MorvnReportLines
{
    static inline std::vector<std::string> lines;
    static int Keep(const char* text)
    {
        lines.emplace_back(text);
        return 0;
    }
    static size_t Count(const std::string& start)
    {
        return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [&](const std::string& line) {
            return line.compare(0, start.size(), start) == 0;
        }));
    }
    static std::string Failures()
    {
        std::string failed;
        for (const std::string& line : lines) {
            if (line.compare(0, 6, "FAIL: ") == 0) {
                failed += line;
            }
        }
        return failed;
    }
};

// The library as loaded, with the kernel module's stand-in and no module on
// it, and a driver folder ("MorvaneDxDir") that names the bit files of the
// models that load them under "FPGAPATH=": the HQ896's, the KX996's and
// the GLT9066 family's (a simulated FPGA takes a stream that starts with
// four 0xFF bytes).
// The waits of the device layer cost no time.
class MorvnLibraryFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        DDrIOInterface::Get()->SetKernelModulePort(m_port);
        const char* const kept = std::getenv("MorvaneDxDir");
        m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
        m_folder.Write("fw/KX996_KX915_KX914_RevD.bit",
                       std::string("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                           std::string(2000, '\xff'));
        const std::string stream = std::string(4, '\xff') + std::string(996, 'Z');
        for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT8677"}) {
            for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25"}) {
                m_folder.Write(std::string("fw/") + family + fpga + ".bit", stream);
            }
        }
        setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
    }

    void TearDown() override
    {
        Morvn_setSimulationOptions("");
        Morvn_closeAll();
        DDrMgrDelete();
        DDrIOInterface::Delete(false);
        if (m_kept.has_value()) {
            setenv("MorvaneDxDir", m_kept->c_str(), 1);
        } else {
            unsetenv("MorvaneDxDir");
        }
    }

    static ViSession OpenSimulated(const char* resource)
    {
        ViSession handle = 0;
        EXPECT_EQ(Morvn_InitWithOptions(resource, VI_FALSE, VI_FALSE, "simulate=1,CalSim=1,Cal=0,NoSleep=1",
                                        &handle),
                  VI_SUCCESS)
            << resource;
        return handle;
    }

    struct Registered
    {
        Registered() { MvDrvLibrary::Register(); }
    } m_registered;
    TestHQ896Folder m_folder;
    kmod::KernelModule m_kernel{kmod::KernelModule::Layout::SingleNode};
    TestKmodPort m_port{m_kernel};
    const TestWaitClock m_clock;
    std::optional<std::string> m_kept;
};
