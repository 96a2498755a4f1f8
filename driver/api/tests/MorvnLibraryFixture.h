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
// models that load them under "FPGAPATH=" (a simulated FPGA of the GLT9066
// and generator models takes a stream that starts with four 0xFF bytes).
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
        // The KX996 and KV136 families name their file after the board's
        // revision and the FPGA's size, the HZ and WZ models after their
        // frequency detector or memory, the others after the FPGA.
        const std::string stream = std::string("MORVANE_HDR_BEGIN\n[version=\"4.5\"]\nMORVANE_HDR_END\n") +
                                   std::string(2000, '\xff');
        for (const char* family : {"KX996_KX915_KX914", "KV136_KV165_KV164"}) {
            for (const char* variant : {"", "_RevD", "_F1M", "_RevD_F1M"}) {
                m_folder.Write(std::string("fw/") + family + variant + ".bit", stream);
            }
        }
        for (const char* model : {"HZ836", "HZ896", "WZ836", "WZ896"}) {
            for (const char* variant : {"", "FrqDet", "MEM"}) {
                m_folder.Write(std::string("fw/") + model + variant + ".bit", stream);
            }
        }
        for (const char* file :
             {"HQ366FPGA1_HQ866FPGA1and3", "HQ366FPGA2_HQ866FPGA2and4", "HQ363FPGA1_HQ863FPGA1and3",
              "HQ363FPGA2_HQ863FPGA2and4", "NF866DefaultFPGA1", "NF866DefaultFPGA2", "NF863DefaultFPGA1",
              "NF863DefaultFPGA2"}) {
            m_folder.Write(std::string("fw/") + file + ".bit", stream);
        }
        const std::string gltStream = std::string(4, '\xff') + std::string(996, 'Z');
        for (const char* family : {"FRT3066_FRT1066_FRT9566", "QNT8677", "QNT9066", "ZNT8966", "XNT9966"}) {
            for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25", "FPGA3"}) {
                m_folder.Write(std::string("fw/") + family + fpga + ".bit", gltStream);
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
