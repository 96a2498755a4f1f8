#include "GEnBoardExerciser.h"

#include "DDrDevice.h"
#include "DDrLog.h"
#include "GEnBoard.h"
#include "GEnChannelCntrl.h"
#include "GEnChannelSetup.h"
#include "GEnDAC_AD973x.h"
#include "GEnDAC_AD973xTestTable.h"
#include "GEnTimebaseCntrl.h"
#include "GEnTimebaseSetup.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "MvStatusCodes.h"
#include "TRcInstrSetup.h"
#include "UTlLogFile.h"

#include <algorithm>
#include <cstddef>
#include <cstdio>

namespace {

constexpr int32_t FpgaManual = 2;
constexpr uint32_t DacPulseBit = 0x4000000;
constexpr uint32_t DacModePrepare = 0x40000;
constexpr uint32_t BistReset = 0x70000;
constexpr uint32_t BistStart = 0x60000;
constexpr uint32_t BistSelect = 0x260000;
constexpr uint32_t SignatureWaitUs = 30;
constexpr int32_t LvdsSettings = 16;
constexpr uint32_t LvdsFailBit = 0x10000;
constexpr int32_t SignatureReadsPerWord = 8;

} // namespace

GEnBoardExerciser::GEnBoardExerciser(TRcInstrSetup& setup, GEnBoard& board, TRcBoardConfA* boardConf)
    : m_setup(setup), m_board(board), m_boardConf(boardConf), m_nbrChannels(board.GetNbrOfGenChannels()),
      m_control(board.GetHW_Control())
{
    for (int32_t index = 0; index < m_nbrChannels && index < MaxChannels; ++index) {
        GEnChannelCntrl* control = board.GetChannelControl(index);
        m_parts[static_cast<size_t>(index)] = {control, &control->GetDac(), &control->GetTor()};
        m_channels.push_back(static_cast<unsigned>(index));
    }
    m_caliber = board.GetCaliber();
    ConfigOutputTor();
}

void GEnBoardExerciser::UpdateSetup()
{
    TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
    m_setup.Update(false, false, false, apply);
}

DDrDevice* GEnBoardExerciser::Device() const
{
    return &m_board.GetDevice();
}

int32_t GEnBoardExerciser::StartGeneration()
{
    m_setup.SetChanged();
    m_board.SetCaliber(m_caliber);
    // The calibration set's timings and the channels' setups reach the
    // module with the start: after a start it refused, the outputs play
    // what they were set up for before, and their signatures tell nothing
    // of this test.
    m_startRefused =
        m_board.GenerationStart(m_setup, m_boardConf, GEnBoard::GenStartRun, false).GetSeverity() >= 2;
    m_setup.SetHasBeenLoaded();
    return 0;
}

int32_t GEnBoardExerciser::StopGeneration()
{
    m_board.GenerationStop(m_setup);
    return 0;
}

int32_t GEnBoardExerciser::GotoNextSegment()
{
    m_board.GenerationForceTrigger();
    return 0;
}

int32_t GEnBoardExerciser::UpdateCaliber()
{
    m_board.SetCaliber(m_caliber);
    return 0;
}

int32_t GEnBoardExerciser::ConfigOutputFpga()
{
    if (GEnTimebaseSetup* timebase = m_setup.GetGEnTimebaseSetup()) {
        timebase->SetOutputMode(GEnTimebaseSetup::OutputFpga);
        timebase->SetFpgaMode(FpgaManual);
    }
    for (const unsigned index : m_channels) {
        if (GEnChannelSetup* channel =
                m_setup.GetSetupOfGEnChannel_IntNb(m_board.GetBoardId(), static_cast<int32_t>(index))) {
            channel->SetOutputEnabled(true);
        }
    }
    UpdateSetup();
    return 0;
}

int32_t GEnBoardExerciser::ConfigOutputTor()
{
    if (GEnTimebaseSetup* timebase = m_setup.GetGEnTimebaseSetup()) {
        timebase->SetOutputMode(GEnTimebaseSetup::OutputArbitrary);
    }
    for (const unsigned index : m_channels) {
        const int32_t intNbr = m_parts[index].control->GetChanDesc().GetIntChanNbr();
        if (GEnChannelSetup* channel = m_setup.GetSetupOfGEnChannel_IntNb(m_board.GetBoardId(), intNbr)) {
            channel->SetOutputEnabled(true);
            channel->SetOperationMode(OpModeArbitrary);
        }
    }
    UpdateSetup();
    return 0;
}

int32_t GEnBoardExerciser::PrepareDac()
{
    HW_ListExec list("PrepareDac");
    if (GEnTimebaseCntrl* timebase = m_board.GetGEnTimebaseCntrl()) {
        HW_Reg32Bit& control13 = timebase->GetRegControl13();
        const uint32_t value = control13.RequestedVal();
        for (int pulse = 0; pulse < 2; ++pulse) {
            Write(list, control13, value | DacPulseBit);
            Wait1us(list, 1);
            Write(list, control13, value);
            Wait1us(list, 1);
        }
    }
    for (const unsigned index : m_channels) {
        WriteFE(list, m_parts[index].dac->Reg(GEnDAC_AD973x::Mode), DacModePrepare);
    }
    list.Execute(m_board.GetDevice());
    m_board.CheckDacFifo(false);
    return 0;
}

int32_t GEnBoardExerciser::BeginTest()
{
    HW_ListExec list("BeginTest");
    for (const unsigned index : m_channels) {
        HW_Reg32Bit& control = m_parts[index].dac->Reg(GEnDAC_AD973x::BuiltInSelfTestControl);
        WriteFE(list, control, BistReset);
        Wait1us(list, 1);
        WriteFE(list, control, BistStart);
    }
    list.Execute(m_board.GetDevice());
    return 0;
}

int32_t GEnBoardExerciser::WriteTestWaveform(int32_t bit)
{
    const GEnDAC_AD973xTestRow& row = GEnDAC_AD973xTestTable::Row(bit);
    const GEnTimebaseSetup none;
    const GEnTimebaseSetup* timebase = m_setup.GetGEnTimebaseSetup();
    for (const unsigned index : m_channels) {
        const TRcChanDesc descriptor = m_parts[index].control->GetChanDesc();
        const int32_t code = m_board.WriteWform(descriptor, 0, static_cast<uint32_t>(row.nbrSamples),
                                                timebase != nullptr ? *timebase : none, row.waveform);
        if (code != 0) {
            DDrLogErr(Device(), "Error %d (%x) writing waveform\n", code, static_cast<unsigned>(code));
        }
    }
    return 0;
}

int32_t GEnBoardExerciser::ReadSignature(int32_t channel, SignatureAD973x* out)
{
    if (channel < 0 || channel >= m_nbrChannels || channel >= MaxChannels || m_control == nullptr) {
        return 0;
    }
    GEnDAC_AD973x& dac = *m_parts[static_cast<size_t>(channel)].dac;
    static constexpr GEnDAC_AD973x::Register words[] = {
        GEnDAC_AD973x::BuiltInSelfTest0_7, GEnDAC_AD973x::BuiltInSelfTest8_15,
        GEnDAC_AD973x::BuiltInSelfTest16_23, GEnDAC_AD973x::BuiltInSelfTest24_31};
    for (uint32_t select = 0; select < 4; ++select) {
        m_control->XListAdd(dac.Reg(GEnDAC_AD973x::BuiltInSelfTestControl), HW_Control::WriteDev,
                            (select << 22) | BistSelect);
        m_control->XListAdd(0, HW_Control::Wait1us, SignatureWaitUs);
        for (const GEnDAC_AD973x::Register reg : words) {
            for (int read = 0; read < 2; ++read) {
                m_control->XListAdd(dac.Reg(reg), HW_Control::ReadDev, 1);
                m_control->XListAdd(0, HW_Control::Wait1us, SignatureWaitUs);
            }
        }
    }
    std::array<uint32_t, 4 * SignatureReadsPerWord> reads{};
    const auto returned = static_cast<size_t>(std::max(m_control->XListExe(reads.data(), true), 0));
    // The words a failed request did not bring stay 0, which is the empty
    // signature a first segment passes with: they read as all ones, as a
    // failed register read does, so that a self-test fails on them. So do
    // the words of a generation whose start the module refused.
    if (m_startRefused || m_control->XListStatus().GetSeverity() > 1) {
        reads.fill(0xFFFFFFFFu);
    } else if (returned < reads.size()) {
        std::fill(reads.begin() + static_cast<std::ptrdiff_t>(returned), reads.end(), 0xFFFFFFFFu);
    }
    std::array<uint32_t, 4> value{};
    for (size_t select = 0; select < 4; ++select) {
        for (size_t k = 0; k < 4; ++k) {
            const uint32_t second = reads[select * SignatureReadsPerWord + k * 2 + 1];
            value[select] += ((second >> 16) & 0xFFu) << (8 * k);
        }
    }
    if (out != nullptr) {
        *out = {value[0], value[1], value[2], value[3]};
    }
    return 0;
}

int32_t GEnBoardExerciser::ReadSignatures(std::map<unsigned, SignatureAD973x>* out)
{
    for (const unsigned index : m_channels) {
        SignatureAD973x signature;
        ReadSignature(static_cast<int32_t>(index), &signature);
        if (out != nullptr) {
            (*out)[index] = signature;
        }
    }
    return 0;
}

int32_t GEnBoardExerciser::ReadDacFifo(std::map<unsigned, GEnDac973xTestFifo>* out)
{
    std::array<uint32_t, MaxChannels> values{};
    HW_ListExec list("ReadDacFifo");
    for (const unsigned index : m_channels) {
        const auto address =
            static_cast<uint32_t>(m_parts[index].dac->Reg(GEnDAC_AD973x::SynchControl1).GetAddress());
        ReadFE(list, address, &values[index]);
    }
    list.Execute(m_board.GetDevice());
    if (out != nullptr) {
        for (const unsigned index : m_channels) {
            (*out)[index] = GEnDac973xTestFifo::FromSynchControl1(values[index]);
        }
    }
    return 0;
}

int32_t GEnBoardExerciser::FindMHD(UTlLogFile& log, int32_t channel, int32_t* out, int32_t sampleDelay)
{
    return FindLvdsSetting(log, channel, out, sampleDelay, true);
}

int32_t GEnBoardExerciser::FindMSD(UTlLogFile& log, int32_t channel, int32_t* out, int32_t sampleDelay)
{
    return FindLvdsSetting(log, channel, out, sampleDelay, false);
}

int32_t GEnBoardExerciser::FindLvdsSetting(UTlLogFile& log, int32_t channel, int32_t* out,
                                           int32_t sampleDelay, bool hold)
{
    if (channel < 0 || channel >= m_nbrChannels || channel >= MaxChannels) {
        return MORVANE_ERROR_CALIBRATION_FAILED;
    }
    GEnDAC_AD973x& dac = *m_parts[static_cast<size_t>(channel)].dac;
    std::array<uint32_t, LvdsSettings> readBack{};
    HW_ListExec list(hold ? "FindMHD" : "FindMSD");
    WriteFE(list, dac.Reg(GEnDAC_AD973x::LvdsControl2), (static_cast<uint32_t>(sampleDelay) & 0xFu) << 20);
    for (uint32_t setting = 0; setting < LvdsSettings; ++setting) {
        WriteFE(list, dac.Reg(GEnDAC_AD973x::LvdsControl1), setting << (hold ? 16 : 20));
        ReadFE(list, dac.Reg(GEnDAC_AD973x::LvdsControl2), &readBack[setting]);
    }
    // A read that failed left its slot at 0, which reads as a passing
    // setting: a search whose reads did not all come back found nothing.
    const bool readBackSeen = list.Execute(m_board.GetDevice()).GetSeverity() <= 1;
    for (int32_t setting = 0; readBackSeen && setting < LvdsSettings; ++setting) {
        if ((readBack[static_cast<size_t>(setting)] & LvdsFailBit) == 0) {
            if (out != nullptr) {
                *out = setting;
            }
            return 0;
        }
    }
    char message[96];
    std::snprintf(message, sizeof message, "FAILED, Error Ch%d DAC: unable to find %s value.", channel,
                  hold ? "MHD" : "MSD");
    log.Append(message);
    DDrLogErr(Device(), "%s", message);
    if (out != nullptr) {
        *out = 0;
    }
    return MORVANE_ERROR_CALIBRATION_FAILED;
}

int32_t GEnBoardExerciser::ComputeSampleDelay(UTlLogFile& log,
                                              std::map<unsigned, GEnDac973xTestSampleDelay>* out)
{
    int32_t code = 0;
    for (const unsigned index : m_channels) {
        const auto channel = static_cast<int32_t>(index);
        int32_t mhd0 = 0;
        int32_t msd0 = 0;
        const int32_t mhdCode = FindMHD(log, channel, &mhd0, 0);
        const int32_t msdCode = FindMSD(log, channel, &msd0, 0);
        code = code != 0 ? code : mhdCode != 0 ? mhdCode : msdCode;
        const int32_t sampleDelay = GEnDac973xTestSampleDelay::SampleDelay(mhd0, msd0);
        m_parts[index]
            .dac->Reg(GEnDAC_AD973x::LvdsControl2)
            .SetVal((static_cast<uint32_t>(sampleDelay) & 0xFu) << 20);
        int32_t mhd1 = 0;
        int32_t msd1 = 0;
        FindMHD(log, channel, &mhd1, sampleDelay);
        FindMSD(log, channel, &msd1, sampleDelay);
        if (out != nullptr) {
            (*out)[index] = GEnDac973xTestSampleDelay::FromSearches(mhd0, msd0, mhd1, msd1);
        }
    }
    return code;
}
