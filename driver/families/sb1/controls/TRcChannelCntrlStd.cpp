#include "TRcChannelCntrlStd.h"

#include "HW_Control.h"
#include "TRcBoardConfA.h"
#include "TRcCalAdcIndex.h"
#include "TRcCalAdcMap.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChannelSetup.h"
#include "TRcLUVSetup.h"

#include <cmath>

namespace {

constexpr uint32_t StdBaseSettling = 100;
constexpr int32_t StdOffsetDacOffset = 4;
constexpr uint32_t StdInputB = 0x20000000;
constexpr uint32_t StdBandwidthLimit = 0x40000000;

struct StdGainRow
{
    MvFixedFS fullScale;
    uint32_t calibration;
    uint32_t normal;
    // The front end's attenuation seen by the offset.
    double divisor;
};

constexpr StdGainRow StdGainRows[] = {
    {13, 0x1A400000, 0x124C0000, 1},  {15, 0x1A200000, 0x122C0000, 1},  {17, 0x19200000, 0x112C0000, 1},
    {20, 0x18A00000, 0x10AC0000, 1},  {22, 0x1A100000, 0xE180000, 10},  {24, 0x19100000, 0xD180000, 10},
    {27, 0x18900000, 0xC980000, 10},  {29, 0x1A300000, 0xE380000, 100}, {31, 0x19300000, 0xD380000, 100},
    {34, 0x18B00000, 0xCB80000, 100},
};
constexpr StdGainRow StdOtherGain = {0, 0x18000000, 0x80000, 1};

const StdGainRow& StdGainRowOf(MvFixedFS fullScale)
{
    for (const StdGainRow& row : StdGainRows) {
        if (row.fullScale == fullScale) {
            return row;
        }
    }
    return StdOtherGain;
}

uint32_t StdCouplingBits(MvCouplAndImp code)
{
    switch (code) {
    case 3:
        return 0x30000;
    case 4:
        return 0x10000;
    case 2:
        return 0;
    default:
        return 0x20000;
    }
}

// The DAC's register value of a code, clipped into the DAC's range.
uint32_t StdOffsetDacValue(double code, int32_t codes)
{
    if (!(code >= 0.0) || codes <= 0) {
        return 0;
    }
    const double highest = codes - 1;
    return static_cast<uint32_t>(code < highest ? code : highest) << 16;
}

} // namespace

TRcChannelCntrlStd::TRcChannelCntrlStd(DDrPartList& list, const TRcCalAdcMap& adcMap,
                                       const TRcChanDesc& chanDesc, HW_Control* control)
    : TRcChannelCntrlOwnRegisters(list, chanDesc), m_adcMap(&adcMap)
{
    const int32_t base = chanDesc.GetMezzanineAddress();
    m_frontEndReg =
        std::make_unique<HW_Reg32BitWO>(control, RegisterName("Ch%1ld Frontend Setting").c_str(), base);
    m_offsetDacReg = std::make_unique<HW_Reg32BitWO>(control, RegisterName("Ch%1ld Cal/Offset DAC").c_str(),
                                                     base + StdOffsetDacOffset);
}

TRcChannelCntrlStd::~TRcChannelCntrlStd() = default;

void TRcChannelCntrlStd::AddToLoadLists(HW_Control* control)
{
    control->AddToList(m_frontEndReg.get(), "FullSetup");
    control->AddToList(m_offsetDacReg.get(), "FullSetup");
}

DDrSettlingTime TRcChannelCntrlStd::SettlingAfter(uint32_t loaded, uint32_t word)
{
    const uint32_t changed = loaded ^ word;
    DDrSettlingTime settling(StdBaseSettling);
    if ((changed & 0x20110000) != 0) {
        settling |= 5000;
    }
    if ((changed & 0x080A0000) != 0) {
        settling |= 100000;
    }
    if ((changed & 0x400000) != 0) {
        settling |= 2000;
    }
    constexpr uint32_t bothRanges = 0x300000;
    if (((loaded & bothRanges) == bothRanges) != ((word & bothRanges) == bothRanges)) {
        settling |= 25000;
    }
    return settling;
}

DDrSettlingTime TRcChannelCntrlStd::ConfigureForNewSetup(const TRcLUVSetup& luv,
                                                         const TRcChannelSetup& channel,
                                                         const TRcTriggerSetup&, const TRcBoardConfA& conf,
                                                         const TRcCalibratorA*)
{
    const MvFixedFS fullScale = channel.GetFullScale(UTlVar::Status::Coherent);
    const MvCouplAndImp couplAndImp = channel.GetOldCouplAndImp();
    const MvBandWidthLimit bwLimit = channel.GetBandWidthLimit();
    const int32_t input = channel.GetMultiInput();
    const StdGainRow& row = StdGainRowOf(fullScale);
    uint32_t word = StdCouplingBits(couplAndImp);
    word |= channel.IsCalibrating() || couplAndImp == 0 ? row.calibration : row.normal;
    if (input != 0) {
        word |= StdInputB;
    }
    if (bwLimit != 0) {
        word |= StdBandwidthLimit;
    }
    // After a failed list any relay may be where the word loaded did not put
    // it: the word's complement differs from it in every bit.
    const bool unknown = m_frontEndCoded && !m_frontEndReg->HasKnownState();
    m_frontEndCoded = true;
    const DDrSettlingTime settling = SettlingAfter(unknown ? ~word : m_frontEndReg->GetLoadedVal(), word);
    m_frontEndReg->SetVal(word);

    const double scale = m_chanDesc.GetOffDACScale();
    const int32_t codes = m_chanDesc.GetOffDACCodes();
    double code = 0.0;
    if (scale > 0.0) {
        code = std::trunc((scale * 0.5 - channel.GetOffset() / row.divisor) * codes / scale);
    }
    const TRcCalAdcIndex index(input, channel.GetCalImpIndex(), luv.GetPath(), bwLimit, fullScale,
                               conf.GetDelayCase());
    if (const TRcCalibratorOffsetRelAndGain* entry = m_adcMap->Get(index); entry != nullptr) {
        code -= entry->GetDeltaOffset(m_chanDesc, conf.GetADCSampleRate());
    }
    m_offsetDacReg->SetVal(StdOffsetDacValue(code, codes));
    return settling;
}

int32_t TRcChannelCntrlStd::GetCPLDInfo(int32_t)
{
    return -1;
}
