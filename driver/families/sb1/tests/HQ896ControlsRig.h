#pragma once

#include "DDrPartList.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcCalPartList.h"
#include "TRcChanDesc.h"
#include "TRcReadDataTimer.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetupDiscrete.h"
#include "TestAveragerBoard.h"
#include "TestDigitizerCntrl.h"
#include "TestIniFile.h"
#include "TestPartsDesc.h"
#include "TestRcSetups.h"
#include "TestTimebaseCntrl.h"
#include "TestTraceDevice.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

// An HQ896 descriptor: its averager FPGAs (group 0, generic designs of 256
// registers at 0x2000 + 0x400 per FPGA) and its demultiplexing factor are
// the test's.
class HQ896Desc : public TestPartsDesc
{
public:
    HQ896Desc(int32_t fpgas, int32_t digMux) : digMux(digMux)
    {
        values.nbrLogDevs = {fpgas, 0, 0, 0};
        values.logDevRegs = {1, 1, 1, 1};
        values.nbrDigChannels = std::max(fpgas, 2);
        values.maxChannelCombination = 2;
    }
    int32_t GetDigMuxFactor() const override { return digMux; }
    int32_t GetNbrOfADCsPerChannel() const override { return 1; }
    bool GetAvailableMode(AcqMode mode) const override
    {
        return mode == AcqDigitizer || mode == AcqAverager || mode == AcqPingPong || mode == AcqPeakTDC ||
               mode == AcqSSR;
    }
    AvgVariant GetAvgrVariant() const override { return 2; }
    int64_t GetAnalyzerMemorySamplesPerChannel(const AcqMode&) const override { return 1 << 20; }

    int32_t digMux;
};

class HQ896Timebase : public TestTimebaseCntrl
{
public:
    using TestTimebaseCntrl::TestTimebaseCntrl;
    int32_t GetFENCtrl(int32_t index) override { return index == 1 ? 0xF1 : -1; }
};

// Digitizer d answers 0x70 + 0x10 d + the word's index.
class HQ896Digitizer : public TestDigitizerCntrl
{
public:
    HQ896Digitizer(const TRcDesc& desc, const TRcChanDesc& chanDesc, int32_t index)
        : TestDigitizerCntrl(desc, chanDesc, index), base(0x70 + 0x10 * index)
    {}
    int32_t GetTORCtrl(int32_t index) override { return base + index; }

    int32_t base;
};

// The board of the HQ896 controls under test: a support controller whose
// averager FPGAs sit on a device that writes every access down, the
// timebase and two digitizer controls, and the averager setup of an
// instrument with one channel per FPGA.
class HQ896ControlsRig
{
public:
    using Trace = std::vector<std::string>;

    explicit HQ896ControlsRig(int32_t fpgas, int32_t digMux = 1) : desc(fpgas, digMux)
    {
        support = std::make_unique<TRcSupportCntrl>(parts, calParts, list, desc, desc, &device.GetControl(),
                                                    ini, "HQ896");
        board.support = support.get();
        board.timebase = &timebase;
        board.digitizer = &digitizer;
        board.second = &second;
        setups.list.SetAttrOption("disableUpdate", 1, nullptr);
        std::vector<TRcChannelSetup*> channels;
        for (int32_t channel = 0; channel < std::max(fpgas, 1); ++channel) {
            chanDescs.push_back(std::make_unique<TRcChanDesc>(desc, desc, nullptr, channel, 1, -1));
            channels.push_back(&setups.AddChannel(*chanDescs.back()));
        }
        avg = std::make_unique<TRcAveragerSetupHQxxx>(setups.list, desc, channels, setups.acq, setups.luv,
                                                      UTlSetupBase::Visibility::Publish);
    }

    void Mode(int32_t mode)
    {
        setups.list.SetAttrLong(0, "mode", mode, false);
        setups.Update();
    }
    void Combine(int32_t converters, int32_t usedMask)
    {
        setups.luv.SetChannelCombination(converters, usedMask);
        setups.Update();
    }
    void Set(const char* name, int32_t value, int32_t channel = 0)
    {
        avg->SetAttribute(channel, name, &value);
        avg->Update();
    }
    int32_t Get(const char* name, int32_t channel = 0) const
    {
        int32_t value = 0;
        avg->GetAttribute(channel, name, &value, UTlVar::Status::Coherent);
        return value;
    }
    const TRcTbSetupDiscrete& Tb() const { return dynamic_cast<const TRcTbSetupDiscrete&>(*setups.tb); }
    const TRcChanDesc& Chan(int32_t channel) const { return *chanDescs[static_cast<size_t>(channel)]; }
    static uint32_t Address(int32_t fpga, int32_t number)
    {
        return 0x2000 + 0x400 * static_cast<uint32_t>(fpga) + 4 * static_cast<uint32_t>(number);
    }
    static std::string W(int32_t fpga, int32_t number, uint32_t value)
    {
        return Line("W %04X %08X", Address(fpga, number), value);
    }
    static std::string Line(const char* format, uint32_t address, uint32_t value)
    {
        char line[48];
        std::snprintf(line, sizeof line, format, address, value);
        return line;
    }
    // The list writes of the trace.
    Trace Writes()
    {
        Trace writes;
        for (const std::string& line : device.TakeTrace()) {
            if (line.rfind("W ", 0) == 0) {
                writes.push_back(line);
            }
        }
        return writes;
    }
    // The value last written to register `number` of an FPGA.
    uint32_t Last(int32_t fpga, int32_t number) const { return device.LastWritten(Address(fpga, number)); }

    HQ896Desc desc;
    TestTraceDevice device;
    TestIniFile ini;
    UTlAttrList list{1};
    DDrPartList parts;
    TRcCalPartList calParts;
    std::unique_ptr<TRcSupportCntrl> support;
    TRcChanDesc chanDesc{desc, desc, nullptr, 0, 1, -1};
    HQ896Timebase timebase{desc, &device.GetControl(), ini};
    HQ896Digitizer digitizer{desc, chanDesc, 0};
    HQ896Digitizer second{desc, chanDesc, 1};
    TestAveragerBoard board;
    UTlAttrList setupList{1};
    TestRcInstrSetup setups{setupList, desc};
    std::vector<std::unique_ptr<TRcChanDesc>> chanDescs;
    std::unique_ptr<TRcAveragerSetupHQxxx> avg;
    TRcReadDataTimer timer;
};
