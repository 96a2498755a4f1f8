#include "TRcChannelCntrlLikeKX996.h"

#include "HW_Control.h"
#include "MvCalControls.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalibratorA.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"

namespace {

constexpr int32_t Kx996ChannelBase = 2048;
constexpr int32_t Kx996ChannelStride = 64;
constexpr int32_t Kx996OffsetDacOffset = 4;
constexpr int32_t Kx996InterruptOffset = 28;
constexpr uint32_t Kx996BandwidthLimit = 0x40000000;
constexpr uint32_t Kx996InputB = 0x20000000;
constexpr uint32_t Kx996SignalPath = 0x10000;
constexpr uint32_t Kx996GenOnDelay = 0x40000;
constexpr MvCouplAndImp Kx996Ac50Ohm = 4;

struct Kx996GainRow
{
    MvFixedFS fullScale;
    uint32_t word;
    double divisor;
};

constexpr Kx996GainRow Kx996GainRows[] = {
    {18, 0x400000, 1}, {20, 0x500000, 2}, {24, 0x100000, 2}, {27, 0x200000, 5}, {29, 0x300000, 10},
};
constexpr Kx996GainRow Kx996OtherGain = {0, 0, 1};

const Kx996GainRow& Kx996GainRowOf(MvFixedFS fullScale)
{
    for (const Kx996GainRow& row : Kx996GainRows) {
        if (row.fullScale == fullScale) {
            return row;
        }
    }
    return Kx996OtherGain;
}

} // namespace

TRcChannelCntrlLikeKX996::TRcChannelCntrlLikeKX996(DDrPartList& list, const TRcChanDesc& chanDesc,
                                                   HW_Control* control)
    : TRcChannelCntrlOwnRegisters(list, chanDesc), m_control(control)
{
    const int32_t base = chanDesc.GetIntChanNbr() * Kx996ChannelStride + Kx996ChannelBase;
    m_amplifierReg =
        std::make_unique<HW_Reg32BitWO>(control, RegisterName("Ch%1ld Amplifier Control").c_str(), base);
    m_offsetDacReg = std::make_unique<HW_Reg32BitWO>(control, RegisterName("Ch%1ld Cal/Offset DAC").c_str(),
                                                     base + Kx996OffsetDacOffset);
    m_statusReg = std::make_unique<HW_Reg32BitRO>(
        control, RegisterName("Ch%1ld Interrupt Status Register").c_str(), base + Kx996InterruptOffset);
    m_interruptEnableReg = std::make_unique<HW_Reg32BitWO>(
        control, RegisterName("Ch%1ld Interrupt Enable Register").c_str(), base + Kx996InterruptOffset);
}

TRcChannelCntrlLikeKX996::~TRcChannelCntrlLikeKX996() = default;

void TRcChannelCntrlLikeKX996::AddToLoadLists(HW_Control* control)
{
    control->AddToList(m_amplifierReg.get(), "FullSetup");
    control->AddToList(m_offsetDacReg.get(), "FullSetup");
}

DDrSettlingTime TRcChannelCntrlLikeKX996::SettlingAfter(uint32_t loaded, uint32_t word) const
{
    const uint32_t changed = (loaded ^ word) >> 16;
    DDrSettlingTime settling((changed & 0x2031) == 0 ? 600 : 5000);
    if ((changed & 0x40) != 0) {
        settling |= 5000;
    }
    if ((changed & 0x1) != 0) {
        settling |= 8000;
    }
    if (!m_chanDesc.GetIsNotRevA()) {
        settling |= 5000;
    }
    return settling;
}

DDrSettlingTime TRcChannelCntrlLikeKX996::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                               const TRcChannelSetup& channel,
                                                               const TRcTriggerSetup&,
                                                               const TRcBoardConfA& conf,
                                                               const TRcCalibratorA* calibrator)
{
    const MvFixedFS fullScale = channel.GetFullScale(UTlVar::Status::Coherent);
    const MvBandWidthLimit bwLimit = channel.GetBandWidthLimit();
    const int32_t input = channel.GetMultiInput();
    const Kx996GainRow& row = Kx996GainRowOf(fullScale);
    uint32_t word = row.word;
    if (bwLimit != 0) {
        word |= Kx996BandwidthLimit;
    }
    if (input != 0 || channel.GetOldCouplAndImp() == Kx996Ac50Ohm) {
        word |= Kx996InputB;
    }
    // A calibration signal on the input or the delay line takes the
    // amplifier off the signal path.
    if (!channel.IsCalibrating() &&
        !conf.HasCalFlag(static_cast<MvCalControls>(MvCalGenOnDelay | MvCalGenOnInput))) {
        word |= Kx996SignalPath;
    }
    if (conf.HasCalFlag(MvCalGenOnDelay)) {
        word |= Kx996GenOnDelay;
    }
    // After a failed list any switch may be where the word loaded did not
    // put it: the word's complement differs from it in every bit.
    const bool unknown = m_amplifierCoded && !m_amplifierReg->HasKnownState();
    m_amplifierCoded = true;
    const DDrSettlingTime settling = SettlingAfter(unknown ? ~word : m_amplifierReg->GetLoadedVal(), word);
    m_amplifierReg->SetVal(word);

    uint32_t offsetValue = 0;
    if (calibrator != nullptr) {
        const TRcCalAdcIndex index(input, channel.GetCalImpIndex(), luv.GetPath(), bwLimit, fullScale,
                                   conf.GetDelayCase());
        offsetValue = static_cast<uint32_t>(calibrator->GetCorrOffsetDelta(
                          m_chanDesc, index, conf.GetADCSampleRate(), -channel.GetOffset() / row.divisor))
                      << 16;
    }
    m_offsetDacReg->SetVal(offsetValue);
    return settling;
}

int32_t TRcChannelCntrlLikeKX996::GetCPLDInfo(int32_t item)
{
    if (item != 0 && item != 1) {
        return -1;
    }
    uint32_t value = 0;
    if (GetCPLDReg(m_control, m_statusReg.get(), &value).GetSeverity() > 1) {
        return -1;
    }
    return static_cast<int32_t>(item == 0 ? (value >> 16) & 0xFF : (value >> 24) & 0x1F);
}
