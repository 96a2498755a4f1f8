#include "AWgChannelCntrlStd.h"

#include "AWgCalibratorA.h"
#include "AWgChannelSetupStd.h"
#include "AWgCommonCntrlStd.h"
#include "AWgDesc.h"
#include "AWgTOR366.h"
#include "HW_Control.h"
#include "HW_Reg32Bit.h"
#include "UTlFunc.h"

#include <algorithm>

namespace {

constexpr double OffsetCodesPerVolt = 256 / 0.05;
constexpr double GainCodesPerRatio = 256 / 0.8;
constexpr double AcGainBase = 448;
constexpr double AcGainSlope = 320;
constexpr int32_t LevelShift = 16;
constexpr uint32_t LevelMask = 0xFFF;
constexpr int32_t LevelSign = 0x800;

uint32_t DacWord(int32_t code)
{
    return static_cast<uint32_t>(code) << AWgChannelCntrlStd::DacShift;
}

} // namespace

AWgChannelCntrlStd::AWgChannelCntrlStd(const AWgDesc& desc, HW_Control& control,
                                       const AWgCalibratorA& calibrator, int32_t channel)
    : AWgChannelRegistersStd(control, channel, std::max(desc.Get(AWgDesc::NDACsCh), 0)), m_channel(channel),
      m_feType(static_cast<int8_t>(desc.Get(AWgDesc::FeType))),
      m_genType(static_cast<int8_t>(desc.Get(AWgDesc::GenType))),
      m_nbrDACs(std::max(desc.Get(AWgDesc::NDACsCh), 0)),
      m_entries(static_cast<size_t>(std::max(calibrator.GetNbrCalEntries(), 0)))
{
    for (int32_t dac = 0; dac < m_nbrDACs; ++dac) {
        m_memories.push_back(
            std::make_unique<AWgTOR366>(desc, control, channel, dac, channel * m_nbrDACs + dac));
    }
}

AWgChannelCntrlStd::~AWgChannelCntrlStd() = default;

const AWgChannelCal* AWgChannelCntrlStd::GetEntry(int32_t entry) const
{
    return entry >= 0 && entry < GetNbrCalEntries() ? &m_entries[static_cast<size_t>(entry)] : nullptr;
}

AWgChannelCal* AWgChannelCntrlStd::GetEntry(int32_t entry)
{
    return entry >= 0 && entry < GetNbrCalEntries() ? &m_entries[static_cast<size_t>(entry)] : nullptr;
}

void AWgChannelCntrlStd::AddToLoadLists(HW_Control& control)
{
    for (int32_t dac = 0; dac < m_nbrDACs; ++dac) {
        const auto at = static_cast<size_t>(dac);
        if (dac == 0) {
            control.AddToList(m_frontendSetting.get(), "GenFullSetup");
            control.AddToList(m_calOffsetDAC.get(), "GenFullSetup");
            control.AddToList(m_gainDACs[at].get(), "GenFullSetup");
        } else {
            control.AddToList(m_gainDACs[at].get(), "GenFullSetup");
            control.AddToList(m_offsetDACs[at].get(), "GenFullSetup");
            control.AddToList(m_delayDACs[at].get(), "GenFullSetup");
        }
        m_memories[at]->AddToLoadLists(control);
    }
    control.AddToList(m_calibrationADC.get(), "GenCalibrationRead");
}

// An entry index outside the table (a calibrator without rates) codes the
// entry's initial values.
int32_t AWgChannelCntrlStd::ConfigureForNewSetup(const AWgChannelSetupA& channel,
                                                 const AWgTimebaseSetupA& timebase,
                                                 const AWgCommonCntrlStd& boardConf,
                                                 const AWgCalibratorA& calibrator)
{
    const auto* calibration = dynamic_cast<const AWgChannelSetupStd*>(&channel);
    const uint32_t frontend = calibration != nullptr && calibration->GetCalibration() ? 0 : OutputOnBit;
    // After a failed list the word loaded may never have switched the output.
    const bool switches = ((frontend ^ m_frontendSetting->GetLoadedVal()) & OutputOnBit) != 0 ||
                          (m_frontendCoded && !m_frontendSetting->HasKnownState());
    m_frontendCoded = true;
    const int32_t settling = switches ? SwitchSettling : DacSettling;
    m_frontendSetting->SetVal(frontend);

    const int32_t index = calibrator.GetVertCalibrationIndex(0, channel.GetCoupling(), channel.GetFixScale(),
                                                             boardConf.GetCalibrationRate());
    const AWgChannelCal* found = GetEntry(index);
    const AWgChannelCal entry = found != nullptr ? *found : AWgChannelCal();
    m_calOffsetDAC->SetVal(DacWord(entry.offsetCode));
    int32_t gain = entry.gainCode;
    if (channel.GetCoupling() == AWgChannelSetupA::CouplingAC50) {
        gain = UTlFunc::RoundClip_f64Tos32(AcGainBase - AcGainSlope * channel.GetVarGain());
    }
    if (!m_gainDACs.empty()) {
        m_gainDACs[0]->SetVal(DacWord(ClipDAC(gain, DacSpan)));
    }
    for (const auto& memory : m_memories) {
        memory->ConfigureForNewSetup(channel, timebase, boardConf);
    }
    return settling;
}

void AWgChannelCntrlStd::ConfigureForSetupReload()
{
    for (const auto& memory : m_memories) {
        memory->ConfigureForSetupReload();
    }
}

void AWgChannelCntrlStd::CorrectOffset(int32_t entry, int32_t, double level)
{
    if (AWgChannelCal* cal = GetEntry(entry)) {
        cal->offsetCode =
            ClipDAC(cal->offsetCode - static_cast<int32_t>(level * OffsetCodesPerVolt), DacSpan);
    }
}

void AWgChannelCntrlStd::CorrectFixGain(int32_t entry, double ratio)
{
    if (AWgChannelCal* cal = GetEntry(entry)) {
        cal->gainCode =
            ClipDAC(cal->gainCode - static_cast<int32_t>((1 - ratio) * GainCodesPerRatio), DacSpan);
    }
}

void AWgChannelCntrlStd::ForcedTriggerSet()
{
    if (!m_memories.empty()) {
        m_memories[0]->ForcedTriggerSet();
    }
}

uint32_t AWgChannelCntrlStd::PrepareForDataWrite(int32_t segment, int64_t address)
{
    return m_memories.empty() ? 0 : m_memories[0]->PrepareForDataWrite(segment, address);
}

int32_t AWgChannelCntrlStd::ReadNbrGeneratedSegments(bool, bool) const
{
    return 0;
}

int32_t AWgChannelCntrlStd::ReadOutputLevel() const
{
    const auto raw = static_cast<int32_t>((m_calibrationADC->GetReadVal() >> LevelShift) & LevelMask);
    return raw >= LevelSign ? raw - 2 * LevelSign : raw;
}
