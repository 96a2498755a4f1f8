#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <map>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "DDrBoardList.h"
#include "DDrSettlingTime.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlLikeHQ896.h"
#include "TRcAveragerCntrlLikeHQ896SSR.h"
#include "TRcAveragerCntrlPingPong.h"
#include "TRcAveragerCntrlStd.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardHQxxx.h"
#include "TRcBoardReadHQxxx.h"
#include "TRcChanConf.h"
#include "TRcDesc.h"
#include "TRcFamilySb1.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "HQxxxBoardRig.h"
#include "TestKX823BoardRig.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"

namespace hqxxx_board_test {

enum class Kind
{
    None,
    LikeHQ896,
    Std,
    PingPong,
};

struct CompositionCase
{
    const char* model;
    std::vector<std::pair<const char*, uint32_t>> fields;
    Kind averager;
    bool processing;
};

Kind KindOf(const TRcAveragerCntrlA* control)
{
    if (dynamic_cast<const TRcAveragerCntrlLikeHQ896*>(control) != nullptr) {
        return Kind::LikeHQ896;
    }
    if (dynamic_cast<const TRcAveragerCntrlStd*>(control) != nullptr) {
        return Kind::Std;
    }
    if (dynamic_cast<const TRcAveragerCntrlPingPong*>(control) != nullptr) {
        return Kind::PingPong;
    }
    return Kind::None;
}

// Combination 6 makes the HQ896 pair whatever the variant; otherwise the
// variant chooses, and no averager memory or an unknown variant makes no
// control. The reader exists in every case and is the one of every mode.
TEST(TRcBoardHQxxx, ControlsFollowTheCombinationOrElseTheAveragerVariant)
{
    const CompositionCase cases[] = {
        {"HQ896", {}, Kind::LikeHQ896, true},
        {"HQ896", {{"avgVarnt", 0}}, Kind::LikeHQ896, true},
        {"HQ860", {}, Kind::LikeHQ896, true},
        {"HQ860", {{"avgVarnt", 0}}, Kind::Std, false},
        {"HQ860", {{"avgVarnt", 1}}, Kind::PingPong, false},
        {"HQ860", {{"avgVarnt", 3}}, Kind::None, false},
        {"HQ896", {{"avgMem", 0}}, Kind::None, false},
    };
    for (const CompositionCase& test : cases) {
        HQBoardRig hq(test.model, WithModes(test.fields));
        const std::string label = std::string(test.model) + " " +
                                  (test.fields.empty() ? "" : test.fields[0].first) + " " +
                                  (test.fields.empty() ? "" : std::to_string(test.fields[0].second));
        ASSERT_NE(nullptr, hq.board) << label;
        ASSERT_EQ(0, hq.rig.created.GetCode()) << label << hq.rig.created.GetString();
        EXPECT_EQ(test.averager, KindOf(hq.board->GetAveragerCntrl())) << label;
        EXPECT_EQ(test.processing, hq.board->GetProcessingCntrl() != nullptr) << label;
        ASSERT_NE(nullptr, hq.reader) << label;
        for (const TRcAcqSetup* acq : {static_cast<const TRcAcqSetup*>(nullptr),
                                       static_cast<const TRcAcqSetup*>(&hq.setup->GetAcqSetup())}) {
            EXPECT_EQ(hq.reader, hq.board->GetBoardReadP(acq)) << label;
        }
        hq.setup.reset();
        EXPECT_EQ(0, hq.board->Clean().GetCode()) << label;
        EXPECT_EQ(nullptr, hq.board->GetAveragerCntrl()) << label;
        EXPECT_EQ(nullptr, hq.board->GetBoardReadHQxxx()) << label;
    }
}

TEST(TRcBoardHQxxx, TheBoardFactoryMakesItForBoardTypeMinusFive)
{
    TRcFamilySb1::Register();
    const DDrBoardList::BoardFactory factory =
        DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeHQxxx, nullptr);
    DDrBoardList::RegisterBoardFactory(TRcFamilySb1::BoardTypeHQxxx, factory);
    EXPECT_EQ(&TRcBoardHQxxx::Make, factory);
}

// A full load codes the averager of the mode (the averager control's
// waveform count in mode 2, the processing control's code in mode 7) before
// the board's "FullSetup" list, whose first write is the path selector's;
// the board then starts and stops as a KX823.
TEST(TRcBoardHQxxx, AFullLoadCodesTheControlOfTheModeBeforeTheFullSetup)
{
    struct Case
    {
        int32_t mode;
        int32_t written;
        int32_t untouched;
    };
    for (const Case& test : {Case{TRcDescBoardA::AcqAverager, 53, 41}, Case{TRcDescBoardA::AcqSSR, 41, 53}}) {
        HQBoardRig hq;
        hq.Configure(test.mode, {{"NbrSamples", 1024}});
        hq.rig.sim->Take();
        ASSERT_EQ(0, hq.LoadFull().GetCode()) << test.mode;
        EXPECT_EQ(TRcBoard::AfterLoadStart, hq.afterLoad);
        const Trace trace = hq.rig.sim->Take();
        const size_t fullSetup = IndexOf(trace, W(0xB00, hq.rig.sim->GetSelectorWord()));
        ASSERT_LT(fullSetup, trace.size()) << test.mode;
        const auto* control = dynamic_cast<const TRcAveragerCntrlLikeHQ896Base*>(
            hq.board->GetAvgCntrlP(hq.setup->GetAcqSetup()));
        ASSERT_NE(nullptr, control);
        const uint32_t samples =
            static_cast<uint32_t>(hq.Get("NbrSamples") / control->GetADCsPerSignal() - 1);
        for (int32_t fpga = 0; fpga < 2; ++fpga) {
            EXPECT_LT(IndexOf(trace, W(Reg(fpga, 55), samples)), fullSetup) << test.mode << " " << fpga;
            EXPECT_TRUE(std::any_of(trace.begin(), trace.begin() + static_cast<ptrdiff_t>(fullSetup),
                                    [&](const std::string& line) {
                                        return line.rfind(W(Reg(fpga, test.written), 0).substr(0, 7), 0) == 0;
                                    }))
                << test.mode << " " << fpga;
            EXPECT_TRUE(std::none_of(trace.begin(), trace.end(),
                                     [&](const std::string& line) {
                                         return line.rfind(W(Reg(fpga, test.untouched), 0).substr(0, 7), 0) ==
                                                0;
                                     }))
                << test.mode << " " << fpga;
        }
        EXPECT_EQ(0, hq.board->LoadFullStart().GetCode());
        EXPECT_EQ(0, hq.board->AcqStop().GetCode());
    }
}

// A partial reload restores the processing control's words (register 41
// cleared without histograms) before the "ReloadSetup" list; the averager
// control of mode 2 has nothing to restore.
TEST(TRcBoardHQxxx, APartialReloadRestoresTheProcessingWordsBeforeTheList)
{
    for (const int32_t mode : {TRcDescBoardA::AcqSSR, TRcDescBoardA::AcqAverager}) {
        HQBoardRig hq;
        hq.Configure(mode, {{"TdcHistogramMode", 0}});
        ASSERT_EQ(0, hq.LoadFull().GetCode());
        hq.rig.sim->Take();
        ASSERT_EQ(0, hq.board->LoadPartialAndStart(hq.setup->GetAcqSetup()).GetCode());
        Trace trace = hq.rig.sim->Take();
        const auto averagerWrite = [](const std::string& line) { return line.rfind("W 2", 0) == 0; };
        if (mode == TRcDescBoardA::AcqSSR) {
            ASSERT_GE(trace.size(), 3U);
            EXPECT_EQ(W(Reg(0, 41), 0), trace[0]);
            EXPECT_EQ(W(Reg(1, 41), 0), trace[1]);
            EXPECT_TRUE(std::none_of(trace.begin() + 2, trace.end(), averagerWrite));
        } else {
            EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), averagerWrite));
            EXPECT_FALSE(trace.empty());
        }
    }
}

// Mode 2: the sums of a segment come from the channel's FPGA port at the
// segment's address, with the averager memory selected for the read only;
// the averaging position answers the triggers so far and its words last
// first; segment time stamps count 100000 ps with "TimeStampClock".
TEST(TRcBoardHQxxx, AnAveragedReadReturnsTheSumsTheCountsAndTheTimeStamps)
{
    HQBoardRig hq;
    hq.Configure(TRcDescBoardA::AcqAverager,
                 {{"NbrSamples", 64}, {"NbrSegments", 4}, {"NbrWaveforms", 10}, {"TimeStampClock", 1}});
    ASSERT_EQ(0, hq.LoadFull().GetCode());
    const int32_t samples = hq.Get("NbrSamples");
    const int32_t channel = 1;
    const int32_t fpga = hq.Chan(channel).GetIntChanNbr();
    const std::vector<uint32_t> sums = {7, 0x7FFFFFFF, 0x80000000, 12345, 0, 1, 2, 3};
    hq.Script(Reg(fpga, 0), sums);
    hq.rig.sim->Take();
    std::vector<uint32_t> data(sums.size(), 0xEEEEEEEE);
    int8_t* start = nullptr;
    ASSERT_EQ(0, hq.ReadSums(channel, 2, static_cast<int32_t>(sums.size()), data.data(), &start).GetCode());
    EXPECT_EQ(sums, data);
    EXPECT_EQ(reinterpret_cast<int8_t*>(data.data()), start);
    const Trace trace = hq.rig.sim->Take();
    for (int32_t each = 0; each < 2; ++each) {
        EXPECT_TRUE(Has(trace, W(Reg(each, 2), 0x100))) << each;
        EXPECT_TRUE(Has(trace, W(Reg(each, 1), static_cast<uint32_t>(4 * 2 * samples)))) << each;
    }
    const size_t read = IndexOf(trace, R(Reg(fpga, 0)));
    ASSERT_LT(read, trace.size());
    EXPECT_LT(IndexOf(trace, W(MultiAccessAddress, 0x30000)), read);
    EXPECT_EQ(W(MultiAccessAddress, 0), trace.back());

    hq.Script(Reg(fpga, 12), {3});
    hq.Script(Reg(fpga, 13), {2});
    hq.Script(Reg(fpga, 14), {1});
    int64_t triggers = 0;
    int32_t words[3] = {};
    ASSERT_EQ(
        0,
        hq.reader->ReadAvgCurrentPos(*hq.setup, hq.Chan(channel), &triggers, &words[0], &words[1], &words[2])
            .GetCode());
    const int32_t segments = hq.Get("NbrSegments");
    const int32_t waveforms = hq.Get("NbrWaveforms");
    EXPECT_EQ(3 + (static_cast<int64_t>(segments) * 1 + 2) * waveforms + 1, triggers);
    EXPECT_EQ(1, words[0]);
    EXPECT_EQ(2, words[1]);
    EXPECT_EQ(3, words[2]);
    EXPECT_EQ(0, hq.reader->ReadAvgCurrentPos(*hq.setup, hq.Chan(channel), nullptr, nullptr, nullptr, nullptr)
                     .GetCode());

    std::vector<uint32_t> blocks(2 * 16, 0);
    blocks[1] = 3;
    blocks[3] = 0xA5;
    blocks[16 + 2] = 1;
    hq.Script(Reg(0, 0), blocks);
    MvSegmentDescriptorAvg records[2] = {};
    ASSERT_EQ(0,
              hq.reader->ReadAvgSegDesc(*hq.setup, hq.stateMachine, hq.Chan(0), 0, 2, 0, records).GetCode());
    EXPECT_EQ(300000U, records[0].timeStampLo);
    EXPECT_EQ(0U, records[0].timeStampHi);
    EXPECT_EQ(0xA5U, records[0].avgSegmentInfo);
    const uint64_t second = (uint64_t{1} << 32) * 100000;
    EXPECT_EQ(static_cast<uint32_t>(second), records[1].timeStampLo);
    EXPECT_EQ(static_cast<uint32_t>(second >> 32), records[1].timeStampHi);
}

// A block read the device fails comes back as the device's failure from
// every read of the averager and processing controls, never as success.
TEST(TRcBoardHQxxx, AFailedBlockReadIsPassedOn)
{
    struct Case
    {
        int32_t mode;
        const char* read;
    };
    const Case cases[] = {{TRcDescBoardA::AcqAverager, "sums"},
                          {TRcDescBoardA::AcqAverager, "descriptors"},
                          {TRcDescBoardA::AcqSSR, "gated"},
                          {TRcDescBoardA::AcqPeakTDC, "histogram"}};
    for (const Case& test : cases) {
        HQBoardRig hq;
        hq.Configure(test.mode, {{"NbrSamples", 64}, {"TdcHistogramMode", 1}});
        ASSERT_EQ(0, hq.LoadFull().GetCode());
        hq.rig.sim->failingBlockRead = Reg(0, 0);
        std::vector<uint32_t> data(64);
        const std::string read = test.read;
        DDrStatus status;
        if (read == "sums" || read == "gated") {
            status = hq.ReadSums(0, 0, 64, data.data(), nullptr);
        } else if (read == "descriptors") {
            MvSegmentDescriptorAvg record = {};
            status = hq.reader->ReadAvgSegDesc(*hq.setup, hq.stateMachine, hq.Chan(0), 0, 1, 0, &record);
        } else {
            status = hq.reader->ReadTDCHisto(*hq.setup, hq.stateMachine, hq.Chan(0), hq.conf, 9, 2, 0, 0, 0,
                                             256, data.data(), 256, nullptr, hq.timer);
        }
        EXPECT_EQ(MORVANE_ERROR_IO_READ, status.GetCode()) << read;
    }
}

// A board whose descriptor names an averager variant it does not know has no
// averager control: a load leaves the averager alone, and every read that
// needs a control answers MORVANE_ERROR_NOT_SUPPORTED.
TEST(TRcBoardHQxxx, ABoardWithoutAveragerControlRefusesItsReads)
{
    HQBoardRig hq("HQ860", WithModes({{"avgVarnt", 3}}));
    hq.Configure(TRcDescBoardA::AcqAverager);
    EXPECT_EQ(nullptr, hq.board->GetAvgCntrlP(hq.setup->GetAcqSetup()));
    hq.rig.sim->Take();
    ASSERT_EQ(0, hq.LoadFull().GetCode());
    const Trace trace = hq.rig.sim->Take();
    EXPECT_TRUE(std::none_of(trace.begin(), trace.end(),
                             [](const std::string& line) { return line.rfind("W 2", 0) == 0; }));
    EXPECT_EQ(0, hq.board->LoadPartialAndStart(hq.setup->GetAcqSetup()).GetCode());
    EXPECT_EQ(0, hq.board->ResetTimeStamps().GetCode());
    uint32_t data[4] = {};
    int64_t triggers = 0;
    int32_t size = 0;
    MvSegmentDescriptorAvg record = {};
    const MvReadParameters params = {};
    const DDrStatus refusals[] = {
        hq.ReadSums(0, 0, 4, data, nullptr),
        hq.reader->ReadTDCHisto(*hq.setup, hq.stateMachine, hq.Chan(0), hq.conf, 9, 2, 0, 0, 0, 16, data, 16,
                                nullptr, hq.timer),
        hq.reader->ReadProcessData(*hq.setup, 4, data, 2),
        hq.reader->ReadAvgCurrentPos(*hq.setup, hq.Chan(0), &triggers, nullptr, nullptr, nullptr),
        hq.reader->ReadAvgSegDesc(*hq.setup, hq.stateMachine, hq.Chan(0), 0, 1, 0, &record),
        hq.reader->GetDataSize(*hq.setup, hq.Chan(0), params, &size),
    };
    for (const DDrStatus& status : refusals) {
        EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED, status.GetCode());
    }
}

// Names beginning with "SSR", in any case, are the processing control's: its
// time stamp lands as a double at the start of the caller's value, whose
// first 32 bits are cleared whatever the answer. A board without processing
// control refuses them.
TEST(TRcBoardHQxxx, ProcessingInformationGoesToTheProcessingControl)
{
    HQBoardRig hq;
    hq.Configure(TRcDescBoardA::AcqSSR);
    ASSERT_EQ(0, hq.LoadFull().GetCode());
    hq.Script(Reg(0, 21), {1});
    hq.Script(Reg(0, 20), {5});
    double stamp = -1.0;
    EXPECT_EQ(0, hq.board->GetInstrumentInfo(*hq.setup, nullptr, "ssrTimeStamp", &stamp));
    EXPECT_EQ(4294967301.0, stamp);
    uint32_t words[2] = {0xFFFFFFFF, 0xFFFFFFFF};
    EXPECT_EQ(MORVANE_ERROR_PARAM_STRING_INVALID,
              hq.board->GetInstrumentInfo(*hq.setup, nullptr, "SSRTIME", words));
    EXPECT_EQ(0U, words[0]);
    EXPECT_EQ(0xFFFFFFFFU, words[1]);

    HQBoardRig plain("HQ860", WithModes({{"avgVarnt", 0}}));
    words[0] = 0xFFFFFFFF;
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              plain.board->GetInstrumentInfo(*plain.setup, nullptr, "SSRTIMESTAMP", words));
    EXPECT_EQ(0U, words[0]);

    // A caller's answer buffer may lie at any byte, as a block of bytes
    // holds it: the stamp and the cleared word land there too.
    alignas(8) unsigned char bytes[16] = {};
    EXPECT_EQ(0, hq.board->GetInstrumentInfo(*hq.setup, nullptr, "ssrTimeStamp", bytes + 1));
    std::memcpy(&stamp, bytes + 1, sizeof stamp);
    EXPECT_EQ(4294967301.0, stamp);
    std::memset(bytes, 0xFF, sizeof bytes);
    EXPECT_EQ(MORVANE_ERROR_NOT_SUPPORTED,
              plain.board->GetInstrumentInfo(*plain.setup, nullptr, "SSRTIMESTAMP", bytes + 1));
    std::memcpy(&words[0], bytes + 1, sizeof words[0]);
    EXPECT_EQ(0U, words[0]);
}

// Resetting the time stamps clears register 21 of every FPGA through both
// controls, then the digitizer's.
TEST(TRcBoardHQxxx, ResettingTheTimeStampsReachesBothControls)
{
    HQBoardRig hq;
    hq.rig.sim->Take();
    ASSERT_EQ(0, hq.board->ResetTimeStamps().GetCode());
    const Trace trace = hq.rig.sim->Take();
    for (int32_t fpga = 0; fpga < 2; ++fpga) {
        EXPECT_EQ(2, std::count(trace.begin(), trace.end(), W(Reg(fpga, 21), 0))) << fpga;
    }
}

// EEPROM fields as they come: no averager FPGA, more FPGAs than the controls
// have tables for, or FPGAs of a design too small for the averager's
// registers. The board composes and loads; the controls write only to the
// FPGAs they have tables for, and nothing at all without the registers,
// whose averaged reads they then refuse.
TEST(TRcBoardHQxxx, HazardousEepromFieldsNeverReachPastTheControlsTables)
{
    struct Case
    {
        const char* field;
        uint32_t value;
        bool writes;
    };
    for (const Case& test :
         {Case{"nbrDevs", 0, false}, Case{"nbrDevs", 9, true}, Case{"devRegs0", 0, false}}) {
        HQBoardRig hq("HQ896", WithModes({{test.field, test.value}}));
        const std::string label = std::string(test.field) + " " + std::to_string(test.value);
        ASSERT_LE(hq.rig.created.GetSeverity(), 2) << label;
        ASSERT_NE(nullptr, hq.board->GetAveragerCntrl()) << label;
        for (const int32_t mode : {TRcDescBoardA::AcqAverager, TRcDescBoardA::AcqSSR}) {
            hq.Configure(mode);
            hq.rig.sim->Take();
            EXPECT_EQ(0, hq.LoadFull().GetCode()) << label;
            const Trace trace = hq.rig.sim->Take();
            const auto averager = [](const std::string& line) { return line.rfind("W 2", 0) == 0; };
            const auto pastTables = [](const std::string& line) { return line.rfind("W 3", 0) == 0; };
            EXPECT_EQ(test.writes, std::any_of(trace.begin(), trace.end(), averager)) << label;
            EXPECT_TRUE(std::none_of(trace.begin(), trace.end(), pastTables)) << label;
            uint32_t data[4] = {};
            EXPECT_EQ(test.writes ? 0 : MORVANE_ERROR_NOT_SUPPORTED,
                      hq.ReadSums(0, 0, 4, data, nullptr).GetCode())
                << label;
        }
    }
}

} // namespace hqxxx_board_test
