#include "TRcDescGLT9006.h"

#include <algorithm>

#include "DDrModel.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "UTlCrt.h"
#include "UTlFunc.h"

namespace {

constexpr auto Glt9006Fixed = DDrDescVarA::Fixed;
constexpr double Glt9006Clock = 2e9;
constexpr int32_t Glt9006EmptyEntry = -100;
constexpr int32_t Glt9006LastNamedOption = 92;
constexpr size_t Glt9006LineSize = 1000;
constexpr int32_t Glt9006CurrentVersion = 0;

// Each converter takes the 2 GHz clock halved twice, 500 MHz, and the
// interleaved converters multiply it up to the row's frequency: the
// timebase computes the interval in force from these dividers, which must
// give the row's own frequency.
constexpr int32_t Glt9006ClockHalvings = 2;

TRcFreqScale Glt9006Row(double frequency, int32_t interleave, int32_t index)
{
    return TRcFreqScale{frequency, frequency, Glt9006Clock, frequency, 1, Glt9006ClockHalvings, 0,
                        0,         0,         interleave,   index,     2};
}

TRcFreqScale Glt9006EmptyRow()
{
    return TRcFreqScale{-1.0, 4e9, -1.0, -1.0, -1, -1, -1, -1, -1, -1, Glt9006EmptyEntry, 0};
}

TRcExtCkScale Glt9006ExtRow(const TRcFreqScale& row, double reference)
{
    return TRcExtCkScale{row.maxFreq / reference,
                         row.adcClockMode,
                         row.vcoDivider,
                         row.sparserBin,
                         row.sparserFive,
                         row.sparserDec,
                         row.interleave,
                         row.reserved1 + 2,
                         row.reserved1 != Glt9006EmptyEntry,
                         row.reserved2};
}

} // namespace

TRcDescGLT9006::TRcDescGLT9006(MvIface iface, MvDevType devType)
    : DDrDescVME2(iface, devType),
      m_zone(Vars(), "resZone", 16, 24, 0, NbrZoneEntries, Glt9006Fixed, true, iface, devType),
      m_trcVersn(Vars(), "trcVersn", 16, 32, 0, Glt9006Fixed, iface, devType),
      m_nbrDigChan(Vars(), "nbrDigChan", 8, 33, 0, Glt9006Fixed, iface, devType),
      m_options(Vars(), "options", 1, 34, 0, NbrOptions, Glt9006Fixed, false, iface, devType),
      m_mode(Vars(), "mode", 1, 42, 0, NbrModes, Glt9006Fixed, false, iface, devType),
      m_nbrBits(Vars(), "nbrBits", 8, 43, 8, Glt9006Fixed, iface, devType),
      m_nADCsCh(Vars(), "nADCsCh", 8, 43, 16, Glt9006Fixed, iface, devType),
      m_nADCsPhys(Vars(), "nADCsPhys", 8, 43, 24, Glt9006Fixed, iface, devType),
      m_maxFrqm(Vars(), "maxFrqm", 10, 44, 0, Glt9006Fixed, iface, devType),
      m_maxFrqe(Vars(), "maxFrqe", 6, 44, 10, Glt9006Fixed, iface, devType),
      m_minFrqm(Vars(), "minFrqm", 10, 44, 16, Glt9006Fixed, iface, devType),
      m_minFrqe(Vars(), "minFrqe", 6, 44, 26, Glt9006Fixed, iface, devType)
{
    BuildScaleLists();
}

TRcDescGLT9006::~TRcDescGLT9006() = default;

std::unique_ptr<DDrDesc> TRcDescGLT9006::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescGLT9006>(iface, devType);
}

void TRcDescGLT9006::BuildScaleLists()
{
    m_intCkScales[0].push_back(Glt9006Row(5e8, 1, 0));
    m_intCkScales[1].push_back(Glt9006Row(1e9, 2, 1));
    m_intCkScales[2].push_back(Glt9006Row(2e9, 4, 2));
    for (size_t factor = 0; factor < NbrCombineFactors; ++factor) {
        const std::vector<TRcFreqScale>& rows = m_intCkScales[factor];
        // The first entry is never examined: with none other usable the last
        // one is the reference.
        double reference = rows.back().maxFreq;
        for (size_t index = rows.size() - 1; index >= 1; --index) {
            if (rows[index].reserved1 != Glt9006EmptyEntry) {
                reference = rows[index].maxFreq;
                break;
            }
        }
        for (const TRcFreqScale& row : rows) {
            m_extCkScales[factor].push_back(Glt9006ExtRow(row, reference));
            m_altCkScales[factor].push_back(row.reserved2 == 2 ? row : Glt9006EmptyRow());
        }
    }
}

void TRcDescGLT9006::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                        const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    DDrDescVME2::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    int8_t channels = 0;
    int8_t adcsPerChannel = 0;
    switch (static_cast<uint32_t>(GetModelId())) {
    case ModelR3650E663:
        break;
    case ModelR3650E668:
        channels = 4;
        adcsPerChannel = 1;
        break;
    case ModelR3650E669:
        channels = 2;
        adcsPerChannel = 2;
        break;
    default:
        return;
    }
    m_nbrDigChan.Set(channels);
    m_mode.Set(AcqDigitizer, channels > 0);
    m_nbrBits.Set(channels > 0 ? 12 : 0);
    m_nADCsCh.Set(adcsPerChannel);
    m_nADCsPhys.Set(adcsPerChannel);
    m_maxFrqm.Set(4);
    m_maxFrqe.Set(9);
    m_minFrqm.Set(1);
    m_minFrqe.Set(2);
    BuildNewSupportedSince(4, 17, 0);
    m_trcVersn.Set(Glt9006CurrentVersion);
}

uint16_t TRcDescGLT9006::GetZoneEntry(int32_t index) const
{
    return m_zone.Get(NbrZoneEntries - 1 - std::clamp(index, 0, NbrZoneEntries - 1));
}

void TRcDescGLT9006::SetZoneEntry(int32_t index, uint16_t value)
{
    m_zone.Set(NbrZoneEntries - 1 - std::clamp(index, 0, NbrZoneEntries - 1), value);
}

bool TRcDescGLT9006::IsOptionPresent(const MvModelOption& option) const
{
    return m_options.Get(static_cast<int32_t>(std::min<uint32_t>(option.id, NbrOptions - 1)));
}

bool TRcDescGLT9006::IsValid() const
{
    return !IsTRcBad(false) && DDrDescVME2::IsValid();
}

bool TRcDescGLT9006::IsSupported() const
{
    return !IsTRcBad(true) && DDrDescVME2::IsSupported();
}

bool TRcDescGLT9006::IsSameVersion(const DDrDescA& other) const
{
    const auto* glt = dynamic_cast<const TRcDescGLT9006*>(&other);
    return glt != nullptr && glt->m_trcVersn.Get() == m_trcVersn.Get();
}

std::string& TRcDescGLT9006::GetEepromVersion(std::string& text) const
{
    DDrDescVME2::GetEepromVersion(text);
    char version[16];
    if (UTlCrt::snprintf(version, sizeof version, "-D%02d", static_cast<int>(m_trcVersn.Get())) > 0) {
        text += version;
    }
    return text;
}

std::string& TRcDescGLT9006::GetEepromInfos(std::string& text) const
{
    char line[Glt9006LineSize];
    if (UTlCrt::snprintf(
            line, sizeof line,
            "FeType  0x%02x NbrChannels  %2d   DgType 0x%02x     DxType 0x%02x  DxFactor 0x%02d\n",
            static_cast<unsigned>(GetDefaultFrontendType()), static_cast<int>(GetNbrOfDigChannels()),
            static_cast<unsigned>(GetDigitizerType()), static_cast<unsigned>(GetDemuxType()),
            static_cast<int>(GetDigMuxFactor())) > 0) {
        text += line;
    }
    if (UTlCrt::snprintf(line, sizeof line, "NbrBits %02d   NbrADCsPerCh %2d   NbrSamplesPerCh %llu\n",
                         static_cast<int>(m_nbrBits.Get()), static_cast<int>(m_nADCsCh.Get()),
                         static_cast<unsigned long long>(
                             GetMemDepthPerChanInSamples(AcqDigitizer, FlagNormal, false, false))) > 0) {
        text += line;
    }
    if (UTlCrt::snprintf(line, sizeof line, "Eeprom 'D%02d'\n", static_cast<int>(m_trcVersn.Get())) > 0) {
        text += line;
    }
    std::string options;
    for (int32_t number = 0; number <= Glt9006LastNamedOption; ++number) {
        if (m_options.Get(number)) {
            options += (options.empty() ? "Options: " : ", ");
            options += DDrModelList::GetOptionString(static_cast<uint32_t>(number));
        }
    }
    text += options;
    return DDrDescVME2::GetEepromInfos(text);
}

TRcDescBoardA::AcqModeFlag* TRcDescGLT9006::GetInitMode(AcqMode* mode, AcqModeFlag* flag) const
{
    if (mode != nullptr) {
        *mode = AcqDigitizer;
    }
    if (flag != nullptr) {
        *flag = FlagNormal;
    }
    return flag;
}

bool TRcDescGLT9006::GetAvailableMode(AcqMode mode) const
{
    return mode >= 0 && m_mode.Get(std::min<int32_t>(mode, NbrModes - 1));
}

bool TRcDescGLT9006::GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const
{
    return mode == AcqDigitizer && flag == FlagNormal;
}

bool TRcDescGLT9006::GetReadModeSupported(const AcqMode&, const MvReadDataMode& readMode) const
{
    return readMode == ReadModeStdW;
}

bool TRcDescGLT9006::GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                                          const MvReadType& readType) const
{
    // Volts are the 16-bit codes read and expanded by the read path, so they
    // are offered wherever the codes are.
    return GetReadModeSupported(mode, readMode) && mode == AcqDigitizer && readMode == ReadModeStdW &&
           (readType == ReadInt16 || readType == ReadReal64);
}

int32_t TRcDescGLT9006::GetNbrPhysicalADCs() const
{
    return m_trcVersn.Get() <= 1 ? 1 : m_nADCsPhys.Get();
}

int32_t TRcDescGLT9006::GetMaxChannelCombination() const
{
    const auto model = static_cast<uint32_t>(GetModelId());
    return model == ModelR3650E663 || model == ModelR3650E668 ? 4 : 1;
}

double TRcDescGLT9006::GetIntCkMaxFreq() const
{
    return UTlFunc::TimesPowerOfTen(m_maxFrqm.Get(), m_maxFrqe.Get());
}

double TRcDescGLT9006::GetIntCkMinFreq() const
{
    return UTlFunc::TimesPowerOfTen(m_minFrqm.Get(), m_minFrqe.Get());
}

size_t TRcDescGLT9006::FactorIndex(const MvCombineFactor& factor)
{
    return static_cast<size_t>(std::clamp<int32_t>(factor, 0, NbrCombineFactors - 1));
}

const std::vector<TRcFreqScale>& TRcDescGLT9006::GetIntCkScale(const MvCombineFactor& factor,
                                                               bool alternate) const
{
    return alternate ? m_altCkScales[FactorIndex(factor)] : m_intCkScales[FactorIndex(factor)];
}

// Each converter samples at a quarter of the 2 GHz clock, and the
// converters a channel holds by construction interleave on its signal; the
// timebase multiplies the ratio only by the converters the channel
// combination adds, so the ratio carries the channel's own converters.
double TRcDescGLT9006::GetExtCkRatio() const
{
    return 0.25 * std::max<int32_t>(m_nADCsCh.Get(), 1);
}

const std::vector<TRcExtCkScale>& TRcDescGLT9006::GetExtCkScale(const MvCombineFactor& factor) const
{
    return m_extCkScales[FactorIndex(factor)];
}

void TRcDescGLT9006::GetCkStates(std::vector<MvCkState>& states) const
{
    states.push_back(MvCkExtContinuous);
}
