#include "TRcDescBrisa.h"

#include <cmath>
#include <string>

#include "DDrModel.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "TRcTOR166.h"
#include "UTlCrt.h"
#include "UTlFunc.h"

namespace {

constexpr auto BrisaFixed = DDrDescVarA::Fixed;
constexpr double BrisaClock = 2e9;
constexpr double BrisaUnavailableFrequency = 4e9;
constexpr int32_t BrisaUnavailableDelayCase = -100;
constexpr uint32_t BrisaLastMemoryOption = 51;
constexpr uint32_t BrisaFirstGigaOption = 29;
constexpr uint32_t BrisaLastNamedOption = 92;
constexpr int32_t BrisaTriggerInputDelay = -179;
constexpr size_t BrisaInfoSize = 1000;
constexpr size_t BrisaCountSize = 256;

TRcFreqScale BrisaRow(double frequency, std::array<int32_t, 8> integers)
{
    return TRcFreqScale{frequency,   frequency,   BrisaClock,  frequency,   integers[0], integers[1],
                        integers[2], integers[3], integers[4], integers[5], integers[6], integers[7]};
}

TRcFreqScale BrisaUnavailableRow(double frequency)
{
    return TRcFreqScale{-1.0, frequency, -1.0, -1.0, -1, -1, -1, -1, -1, -1, BrisaUnavailableDelayCase, 0};
}

// Rows 1 to 11 of the internal-clock lists: 488281.25 Hz doubling up to
// 500 MHz, the sparser halving the 1 GHz converter rate.
void BrisaAddSparsedRows(std::vector<TRcFreqScale>& rows)
{
    for (int32_t row = 1; row <= 11; ++row) {
        rows.push_back(BrisaRow(488281.25 * std::ldexp(1.0, row - 1), {2, 1, 11 - row, 0, 0, 1, 1, 1}));
    }
}

TRcExtCkScale BrisaExtRow(const TRcFreqScale& row, double reference)
{
    return TRcExtCkScale{row.maxFreq / reference,
                         row.adcClockMode,
                         row.vcoDivider,
                         row.sparserBin,
                         row.sparserFive,
                         row.sparserDec,
                         row.interleave,
                         row.reserved1 + 2,
                         row.reserved1 != BrisaUnavailableDelayCase,
                         row.reserved2};
}

} // namespace

TRcDescBrisa::TRcDescBrisa(MvIface iface, MvDevType devType)
    : DDrDescPCIe(iface, devType), m_trcVersn(Vars(), "trcVersn", 16, 32, 0, BrisaFixed, iface, devType),
      m_feType(Vars(), "feType", 16, 32, 16, BrisaFixed, iface, devType),
      m_nbrDigChan(Vars(), "nbrDigChan", 8, 33, 0, BrisaFixed, iface, devType),
      m_calConst(Vars(), "calConst", 8, 33, 8, BrisaFixed, iface, devType),
      m_tbType(Vars(), "tbType", 8, 33, 16, BrisaFixed, iface, devType),
      m_trType(Vars(), "trType", 8, 33, 24, BrisaFixed, iface, devType),
      m_options(Vars(), "options", 1, 34, 0, NbrOptions, BrisaFixed, false, iface, devType),
      m_mode(Vars(), "mode", 1, 42, 0, NbrModes, BrisaFixed, false, iface, devType),
      m_chIleave(Vars(), "chIleave", 8, 43, 0, BrisaFixed, iface, devType),
      m_nbrBits(Vars(), "nbrBits", 8, 43, 8, BrisaFixed, iface, devType),
      m_nADCsCh(Vars(), "nADCsCh", 8, 43, 16, BrisaFixed, iface, devType),
      m_nADCsPhys(Vars(), "nADCsPhys", 8, 43, 24, BrisaFixed, iface, devType),
      m_maxFrqm(Vars(), "maxFrqm", 10, 44, 0, BrisaFixed, iface, devType),
      m_maxFrqe(Vars(), "maxFrqe", 6, 44, 10, BrisaFixed, iface, devType),
      m_minFrqm(Vars(), "minFrqm", 10, 44, 16, BrisaFixed, iface, devType),
      m_minFrqe(Vars(), "minFrqe", 6, 44, 26, BrisaFixed, iface, devType),
      m_sramSize(Vars(), "sramSize", 32, 46, 0, BrisaFixed, iface, devType)
{
    BuildScaleLists();
}

TRcDescBrisa::~TRcDescBrisa() = default;

std::unique_ptr<DDrDesc> TRcDescBrisa::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<TRcDescBrisa>(iface, devType);
}

void TRcDescBrisa::BuildScaleLists()
{
    std::vector<TRcFreqScale>& factor2 = m_intCkScales[2];
    BrisaAddSparsedRows(factor2);
    factor2.push_back(BrisaRow(1e9, {2, 1, 0, 0, 0, 2, 1, 1}));
    factor2.push_back(BrisaRow(2e9, {2, 1, 0, 0, 0, 4, 1, 2}));
    factor2.push_back(BrisaRow(4e9, {2, 0, 0, 0, 0, 4, 2, 2}));
    std::vector<TRcFreqScale>& factor1 = m_intCkScales[1];
    BrisaAddSparsedRows(factor1);
    factor1.push_back(BrisaRow(1e9, {2, 1, 0, 0, 0, 2, 1, 2}));
    factor1.push_back(BrisaRow(2e9, {2, 0, 0, 0, 0, 2, 2, 2}));
    factor1.push_back(BrisaUnavailableRow(BrisaUnavailableFrequency));
    for (const TRcFreqScale& row : factor2) {
        m_intCkScales[0].push_back(BrisaUnavailableRow(row.maxFreq));
    }
    for (int32_t factor = 0; factor < NbrCombineFactors; ++factor) {
        const std::vector<TRcFreqScale>& rows = m_intCkScales[static_cast<size_t>(factor)];
        for (const TRcFreqScale& row : rows) {
            m_refLockedScales[static_cast<size_t>(factor)].push_back(
                row.reserved2 == 2 ? row : BrisaUnavailableRow(BrisaUnavailableFrequency));
        }
        double reference = rows.back().maxFreq;
        for (size_t index = rows.size() - 1; index >= 1; --index) {
            if (rows[index].reserved1 != BrisaUnavailableDelayCase) {
                reference = rows[index].maxFreq;
                break;
            }
        }
        for (const TRcFreqScale& row : rows) {
            m_extCkScales[static_cast<size_t>(factor)].push_back(BrisaExtRow(row, reference));
        }
    }
}

void TRcDescBrisa::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                      const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    DDrDescPCIe::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const auto modelId = static_cast<uint32_t>(GetModelId());
    if (modelId != ModelR3659E663 && modelId != ModelR3629E) {
        return;
    }
    m_nbrDigChan.Set(2);
    m_feType.Set(19);
    m_calConst.Set(CalConstantsStd);
    m_tbType.Set(11);
    m_trType.Set(3);
    m_mode.Set(AcqDigitizer, true);
    m_chIleave.Set(13);
    m_nbrBits.Set(8);
    m_nADCsCh.Set(2);
    m_nADCsPhys.Set(1);
    m_maxFrqm.Set(4);
    m_maxFrqe.Set(9);
    m_minFrqm.Set(1);
    m_minFrqe.Set(2);
    m_sramSize.Set(8192);
    m_trcVersn.Set(4);
}

void TRcDescBrisa::CodeIntoRaw(int32_t* image) const
{
    if (HasOption(OptionAvg) && DdrSizeFromOptions() == 0) {
        m_options.Set(OptionM256M, true);
    }
    DDrDescPCIe::CodeIntoRaw(image);
}

void TRcDescBrisa::DecodeFromRaw(const int32_t* image)
{
    DDrDescPCIe::DecodeFromRaw(image);
    m_ddrSize = DdrSizeFromOptions();
}

int64_t TRcDescBrisa::DdrSizeFromOptions() const
{
    for (uint32_t number = BrisaLastMemoryOption; number >= 1; --number) {
        if (HasOption(number)) {
            const auto value = static_cast<int64_t>(DDrModelList::GetOption(number).value);
            return number < BrisaFirstGigaOption ? value : value * (int64_t{1} << 30);
        }
    }
    return 0;
}

bool TRcDescBrisa::IsOptionPresent(const MvModelOption& option) const
{
    return m_options.Get(static_cast<int32_t>(option.id));
}

void TRcDescBrisa::AddOption(const MvModelOption& option)
{
    m_options.Set(static_cast<int32_t>(option.id), true);
    m_ddrSize = DdrSizeFromOptions();
}

bool TRcDescBrisa::IsTRcBad(bool strict) const
{
    const int32_t fe = m_feType.Get();
    const int32_t tb = m_tbType.Get();
    const int32_t tr = m_trType.Get();
    return fe <= 0 || fe >= (strict ? 20 : 25) || m_nbrDigChan.Get() > 8 || tb <= 0 ||
           tb >= (strict ? 14 : 19) || tr <= 0 || tr >= (strict ? 5 : 10) || m_trcVersn.Get() > 40;
}

bool TRcDescBrisa::IsValid() const
{
    return !IsTRcBad(false) && DDrDescPCIe::IsValid();
}

bool TRcDescBrisa::IsSupported() const
{
    return !IsTRcBad(true) && DDrDescPCIe::IsSupported();
}

bool TRcDescBrisa::IsSameVersion(const DDrDescA& other) const
{
    const auto* brisa = dynamic_cast<const TRcDescBrisa*>(&other);
    return brisa != nullptr && brisa->m_trcVersn.Get() == m_trcVersn.Get();
}

std::string& TRcDescBrisa::GetEepromVersion(std::string& text) const
{
    DDrDescPCIe::GetEepromVersion(text);
    char version[16];
    if (UTlCrt::snprintf(version, sizeof version, "-D%02d", static_cast<int>(m_trcVersn.Get())) > 0) {
        text += version;
    }
    return text;
}

std::string& TRcDescBrisa::GetEepromInfos(std::string& text) const
{
    char line[BrisaInfoSize];
    if (UTlCrt::snprintf(
            line, sizeof line,
            "FeType  0x%02x NbrChannels  %2d   DgType 0x%02x     DxType 0x%02x  DxFactor 0x%02d\n",
            static_cast<unsigned>(GetDefaultFrontendType()),
            static_cast<int>(static_cast<int8_t>(GetNbrOfDigChannels())),
            static_cast<unsigned>(GetDigitizerType()), static_cast<unsigned>(GetDemuxType()),
            static_cast<int>(static_cast<int8_t>(GetDigMuxFactor()))) > 0) {
        text += line;
    }
    char count[BrisaCountSize];
    UTlCrt::snprintf(
        count, sizeof count, "%llu",
        static_cast<unsigned long long>(GetMemDepthPerChanInSamples(AcqDigitizer, FlagNormal, false, false)));
    if (UTlCrt::snprintf(line, sizeof line, "NbrBits %02d   NbrADCsPerCh %2d   NbrSamplesPerCh %s\n",
                         static_cast<int>(GetNbrOfDataBits()), static_cast<int>(GetNbrOfADCsPerChannel()),
                         count) > 0) {
        text += line;
    }
    if (UTlCrt::snprintf(line, sizeof line, "TbType  0x%02x TrType 0x%02x       Eeprom 'D%02d'\n",
                         static_cast<unsigned>(m_tbType.Get()), static_cast<unsigned>(m_trType.Get()),
                         static_cast<int>(m_trcVersn.Get())) > 0) {
        text += line;
    }
    std::string options;
    for (uint32_t number = 0; number <= BrisaLastNamedOption; ++number) {
        if (HasOption(number)) {
            options += (options.empty() ? "Options: " : ", ");
            options += DDrModelList::GetOptionString(number);
        }
    }
    text += options;
    return DDrDescPCIe::GetEepromInfos(text);
}

int64_t TRcDescBrisa::GetSramSizeInBytes() const
{
    if (m_trcVersn.Get() < 3) {
        return 0x800000;
    }
    return static_cast<int64_t>(m_sramSize.Get()) * 1024;
}

int32_t TRcDescBrisa::GetNbrOfDataBits() const
{
    return IsVersionBelow2() ? 8 : m_nbrBits.Get();
}

int32_t TRcDescBrisa::GetNbrOfMezzanines() const
{
    return static_cast<int8_t>(GetNbrOfDigChannels() + GetNbrOfGenChannels());
}

TRcDescBoardA::AcqModeFlag* TRcDescBrisa::GetInitMode(AcqMode* mode, AcqModeFlag* flag) const
{
    if (mode != nullptr) {
        *mode = AcqDigitizer;
    }
    if (flag != nullptr) {
        *flag = FlagNormal;
    }
    return flag;
}

bool TRcDescBrisa::GetAvailableMode(AcqMode mode) const
{
    if (GetBoardType() == BoardTypeBrisa && m_trcVersn.Get() <= 0 &&
        (mode == AcqDigitizer || mode == AcqPeakTDC)) {
        return true;
    }
    if ((mode == AcqAverager && HasOption(OptionAvg)) || (mode == AcqPeakTDC && HasOption(OptionPeakTDC))) {
        return true;
    }
    if (mode < 0) {
        return false;
    }
    return m_mode.Get(mode < NbrModes ? mode : NbrModes - 1);
}

bool TRcDescBrisa::GetAvailableModeFlag(const AcqMode& mode, const AcqModeFlag& flag) const
{
    switch (mode) {
    case AcqDigitizer:
    case AcqSimpleTDC:
    case AcqPeakTDC:
        return flag == FlagNormal;
    case AcqAverager:
        return flag == FlagNormal || flag == FlagSAR;
    default:
        return false;
    }
}

bool TRcDescBrisa::GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const
{
    switch (mode) {
    case AcqDigitizer:
        return readMode == ReadModeStdW || readMode == ReadModeSeqW || readMode == ReadModeSeqRawW;
    case AcqAverager:
        return readMode == ReadModeStdW || readMode == ReadModeAvgW;
    case AcqPeakTDC:
        return readMode == ReadModeStdW || readMode == ReadModeHistogram;
    default:
        return false;
    }
}

bool TRcDescBrisa::GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                                        const MvReadType& readType) const
{
    if (!GetReadModeSupported(mode, readMode)) {
        return false;
    }
    const bool int8OrReal = readType == ReadInt8 || readType == ReadReal64;
    switch (mode) {
    case AcqDigitizer:
        return readMode == ReadModeSeqRawW ? readType == ReadInt8 : int8OrReal;
    case AcqAverager:
        return readMode == ReadModeAvgW ? readType == ReadInt32
                                        : (readType == ReadInt16 || readType == ReadReal64);
    default:
        return readMode == ReadModeHistogram ? readType == ReadInt32 : int8OrReal;
    }
}

TRcDescBoardA::Combination TRcDescBrisa::GetChanCombination() const
{
    return IsVersionBelow2() ? 13 : m_chIleave.Get();
}

int64_t TRcDescBrisa::GetAnalyzerMemorySamplesPerChannel(const AcqMode& mode) const
{
    if (mode != AcqAverager && mode != AcqPeakTDC) {
        return static_cast<int64_t>(TRcTOR166::NbrIntSamplesPerChan(*this));
    }
    const int32_t channels = GetNbrOfDigChannels();
    if (channels <= 0) {
        return 0;
    }
    const auto bytes =
        static_cast<uint64_t>(mode == AcqAverager ? GetDdrSizeInBytes() : GetSramSizeInBytes());
    return static_cast<int64_t>(bytes / 4 / static_cast<uint64_t>(channels));
}

TRcDescBoardA::DefaultFe TRcDescBrisa::GetDefaultFrontendType() const
{
    return IsVersionBelow2() ? 19 : m_feType.Get();
}

int32_t TRcDescBrisa::GetNbrOfADCsPerChannel() const
{
    return IsVersionBelow2() ? 2 : m_nADCsCh.Get();
}

int32_t TRcDescBrisa::GetNbrPhysicalADCs() const
{
    return IsVersionBelow2() ? 1 : m_nADCsPhys.Get();
}

int32_t TRcDescBrisa::GetMaxSegments(bool) const
{
    return static_cast<uint32_t>(GetModelId()) == ModelR3629E ? 25 : TRcTOR166::MaxNbrIntSegments();
}

uint64_t TRcDescBrisa::GetMemDepthPerChanInSamples(const AcqMode&, const AcqModeFlag&, bool, bool) const
{
    return TRcTOR166::NbrIntSamplesPerChan(*this);
}

double TRcDescBrisa::GetIntCkMaxFreq() const
{
    return IsVersionBelow2() ? 4e9 : UTlFunc::TimesPowerOfTen(m_maxFrqm.Get(), m_maxFrqe.Get());
}

double TRcDescBrisa::GetIntCkMinFreq() const
{
    return IsVersionBelow2() ? 100.0 : UTlFunc::TimesPowerOfTen(m_minFrqm.Get(), m_minFrqe.Get());
}

const std::vector<TRcFreqScale>& TRcDescBrisa::GetIntCkScale(const MvCombineFactor& factor,
                                                             bool referenceLocked) const
{
    const auto index = static_cast<size_t>(factor >= 0 && factor < NbrCombineFactors ? factor : 0);
    return referenceLocked ? m_refLockedScales[index] : m_intCkScales[index];
}

const std::vector<TRcExtCkScale>& TRcDescBrisa::GetExtCkScale(const MvCombineFactor& factor) const
{
    return m_extCkScales[static_cast<size_t>(factor >= 0 && factor < NbrCombineFactors ? factor : 0)];
}

void TRcDescBrisa::GetBandwidthLimits(BandwidthLimits& limits) const
{
    limits.insert(limits.end(), {2, 3, 4});
}

int16_t TRcDescBrisa::GetTrigChannelDelay(int32_t channel) const
{
    return channel == -1 ? BrisaTriggerInputDelay : 0;
}

void TRcDescBrisa::GetCkStates(std::vector<MvCkState>& states) const
{
    states.insert(states.end(), {MvCkInternal, MvCkExtContinuous, MvCkExtRef10MHz});
}
