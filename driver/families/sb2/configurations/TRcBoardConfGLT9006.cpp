#include "TRcBoardConfGLT9006.h"

#include "DDrStatus.h"
#include "TRcChanDesc.h"
#include "TRcDescGLT9006.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"

#include <algorithm>

namespace {

constexpr UTlVar::Status ConfGlt9006Coherent = UTlVar::Status::Coherent;
constexpr UTlAttrA::Consistency ConfGlt9006Update = UTlAttrA::Consistency::UpdateAttribute;
constexpr MvPath ConfGlt9006LastPath = 10;

// One converter of a channel: where it sits, where its samples go in the
// trace, its memory stream and the stream's first signal.
void ConfGlt9006Adc(TRcChanConf& conf, int32_t index, int32_t onBoard, int32_t inTrace, int32_t signal)
{
    conf.adcPosOnBoard[index] = onBoard;
    conf.adcPosInTrace[index] = inTrace;
    conf.adcTor[index] = 1;
    conf.adcTorData[index][0] = signal;
}

} // namespace

TRcBoardConfGLT9006::TRcBoardConfGLT9006(const TRcDescGLT9006& desc, const UTlIniFile&, UTlAttrList& attrList)
    : TRcBoardConfFineTB(attrList), m_desc(desc),
      m_masterADCsampRate(0.0, "m_masterADCsampRate", MvAttrAccessReadOnly, MvAttrCategoryInternal,
                          MvAttrVisibilityPrivate, 0, "adcSampRate")
{
    GetAttrList().AddAttribute(&m_masterADCsampRate);
}

TRcBoardConfGLT9006::~TRcBoardConfGLT9006()
{
    GetAttrList().RemoveAttribute(&m_masterADCsampRate);
}

TRcBoardConfA* TRcBoardConfGLT9006::MakeDetectionBoardConf(const TRcDescBoardA& desc, const UTlIniFile& ini,
                                                           UTlAttrList& list)
{
    const auto* glt = dynamic_cast<const TRcDescGLT9006*>(&desc);
    return glt != nullptr ? new TRcBoardConfGLT9006(*glt, ini, list) : nullptr;
}

TRcExtCkScale TRcBoardConfGLT9006::GetExtCkScale(const MvCombineFactor& factor, int32_t index) const
{
    const std::vector<TRcExtCkScale>& list = m_desc.GetExtCkScale(factor);
    if (list.empty()) {
        return TRcExtCkScale{-1.0, -1, -1, -1, -1, -1, -1, NoDelayCase, false, 0};
    }
    return list[static_cast<size_t>(std::clamp<int32_t>(index, 0, static_cast<int32_t>(list.size()) - 1))];
}

DDrStatus TRcBoardConfGLT9006::PrepareBoardConf(const TRcLUVSetup&, const TRcTbSetup& tbSetup,
                                                const TRcTriggerSetup&, const TRcAcqSetup&)
{
    const TRcExtCkScale entry = GetExtCkScale(tbSetup.GetCombineFactor(ConfGlt9006Coherent),
                                              tbSetup.GetExtClkSampIndex(ConfGlt9006Coherent));
    m_interleaveFactor = entry.reserved3;
    m_delayCase = entry.reserved4;
    const double rate =
        m_interleaveFactor > 0 ? tbSetup.GetExtCkSampFreq(ConfGlt9006Coherent) / m_interleaveFactor : 0.0;
    m_masterADCsampRate.Set(rate, ConfGlt9006Update);
    SetIsValid();
    return DDrStatus();
}

TRcChanConf TRcBoardConfGLT9006::GetChanConf(const TRcLUVSetup& luvSetup, const TRcTbSetup& tbSetup,
                                             const TRcChanDesc& chanDesc) const
{
    TRcChanConf conf;
    conf.path = luvSetup.GetPath();
    std::fill(std::begin(conf.adcPosOnBoard), std::end(conf.adcPosOnBoard), -1);
    std::fill(std::begin(conf.adcPosInTrace), std::end(conf.adcPosInTrace), -1);
    std::fill(std::begin(conf.adcTor), std::end(conf.adcTor), -1);
    for (auto& signals : conf.adcTorData) {
        std::fill(std::begin(signals), std::end(signals), -1);
    }
    const int32_t p = chanDesc.GetPhysicalPosition();
    if (conf.path == 0) {
        conf.nbrAdc = 1;
        ConfGlt9006Adc(conf, 0, 2 * p, 0, p);
    } else if (conf.path >= 1 && conf.path <= 6) {
        conf.nbrAdc = 2;
        ConfGlt9006Adc(conf, 0, 2 * p, 0, p);
        ConfGlt9006Adc(conf, 1, 2 * p + 1, 1, p + 1);
    } else if (conf.path >= 7 && conf.path <= ConfGlt9006LastPath) {
        conf.nbrAdc = 4;
        ConfGlt9006Adc(conf, 0, 0, 0, 0);
        ConfGlt9006Adc(conf, 1, 1, 2, 2);
        ConfGlt9006Adc(conf, 2, 2, 1, 1);
        ConfGlt9006Adc(conf, 3, 3, 3, 3);
    }
    conf.nbrTor = conf.nbrAdc;
    conf.intChan = chanDesc.GetIntChanNbr();
    conf.userChan = chanDesc.GetUserChanNbr();
    conf.delayCase = 0;
    conf.sampleRate = 1.0 / tbSetup.GetSampInterval(ConfGlt9006Coherent);
    conf.adcSampleRate = GetADCSampleRate();
    return conf;
}

bool TRcBoardConfGLT9006::HasExternalMemory(const TRcDescBoardA::AcqMode&,
                                            const TRcDescBoardA::AcqModeFlag&) const
{
    return m_desc.HasMemoryOption();
}

DDrStatus TRcBoardConfGLT9006::RealNbrSamples(uint64_t nominalSamples, double, int32_t, int32_t, int32_t,
                                              double, const TRcTbSetup::MemoryUsage&, uint64_t* nbrGroups,
                                              uint64_t* realNbrSamples, uint64_t* nbrStopGroups,
                                              uint64_t* nbrReservedGroups, uint64_t* maxNomSamples) const
{
    const auto channels = static_cast<uint64_t>(std::max(m_desc.GetNbrOfDigChannels(), 1));
    *nbrGroups = nominalSamples / channels;
    *realNbrSamples = nominalSamples;
    *maxNomSamples = nominalSamples;
    *nbrStopGroups = 0;
    *nbrReservedGroups = 0;
    return DDrStatus();
}

void TRcBoardConfGLT9006::SetIsCalibrationConfig(bool isCalibration, InterleaveStatus)
{
    m_isCalibrationConfig = isCalibration;
}
