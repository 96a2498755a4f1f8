#include "TRcBoardHQxxx.h"

#include "DDrDevice.h"
#include "DDrSettlingTime.h"
#include "HW_Control.h"
#include "MvStatusCodes.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerCntrlLikeHQ896.h"
#include "TRcAveragerCntrlLikeHQ896SSR.h"
#include "TRcAveragerCntrlPingPong.h"
#include "TRcAveragerCntrlStd.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardReadHQxxx.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcTbSetupDiscrete.h"

#include <strings.h>

#include <cstring>

namespace {

constexpr const char* HqProcessingInfoPrefix = "SSR";
constexpr size_t HqProcessingInfoPrefixLength = 3;

} // namespace

TRcBoardHQxxx::TRcBoardHQxxx(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardKX823(device, iniFile, geoMap)
{}

TRcBoardHQxxx::~TRcBoardHQxxx() = default;

DDrBoard* TRcBoardHQxxx::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardHQxxx(device, iniFile, geoMap);
}

DDrStatus TRcBoardHQxxx::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    DDrStatus status = TRcBoardKX823::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        return status;
    }
    MakeAveragerControls();
    m_avgReader =
        std::make_unique<TRcBoardReadHQxxx>(&GetDevice(), this, &m_desc, GetDigCntrl(0), m_averager.get(),
                                            m_processing.get(), *GetAttrList(), GetIniFile());
    if (m_averager) {
        m_averager->AddToLoadLists(GetHW_Control());
    }
    if (m_processing) {
        m_processing->AddToLoadLists(GetHW_Control());
    }
    return status;
}

void TRcBoardHQxxx::MakeAveragerControls()
{
    if (m_desc.GetAvgrMemoryInSamples() <= 0) {
        return;
    }
    HW_Control* control = GetHW_Control();
    const int32_t variant = m_desc.GetAvgrVariant();
    if (m_desc.GetChanCombination() == CombinationHQ896 || variant == AvgVariantHQ896) {
        m_averager = std::make_unique<TRcAveragerCntrlLikeHQ896>(this, m_desc, control);
        m_processing = std::make_unique<TRcAveragerCntrlLikeHQ896SSR>(this, m_desc, control);
    } else if (variant == AvgVariantStd) {
        m_averager = std::make_unique<TRcAveragerCntrlStd>(this, m_desc, control);
    } else if (variant == AvgVariantPingPong) {
        m_averager = std::make_unique<TRcAveragerCntrlPingPong>(this, m_desc, control);
    }
}

DDrStatus TRcBoardHQxxx::Clean_Child()
{
    m_averager.reset();
    m_processing.reset();
    m_avgReader.reset();
    return TRcBoardKX823::Clean_Child();
}

TRcAveragerCntrlA* TRcBoardHQxxx::GetAvgCntrlP(const TRcAcqSetup& acq, UTlVar::Status status) const
{
    if (m_processing && TRcBoardReadHQxxx::UsesProcessingControl(acq.GetAcqMode(status))) {
        return m_processing.get();
    }
    return m_averager.get();
}

int32_t TRcBoardHQxxx::GetInstrumentInfo(const TRcInstrSetup& setup, const TRcChanDesc* channel,
                                         const char* query, void* out)
{
    // The caller's answer buffer may lie at any byte (a block of bytes it
    // holds the answer in), so its first word is cleared by its bytes.
    if (out != nullptr) {
        std::memset(out, 0, sizeof(int32_t));
    }
    if (query != nullptr && strncasecmp(query, HqProcessingInfoPrefix, HqProcessingInfoPrefixLength) == 0) {
        return m_processing ? m_processing->GetInfo(query, out).GetCode() : MORVANE_ERROR_NOT_SUPPORTED;
    }
    return TRcBoardSb1::GetInstrumentInfo(setup, channel, query, out);
}

TRcBoardRead* TRcBoardHQxxx::GetBoardReadP(const TRcAcqSetup*)
{
    return m_avgReader.get();
}

DDrStatus TRcBoardHQxxx::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                  const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || settling == nullptr || setup->GetTbSetup() == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    *settling |= AcqPrepareAll(*settling, *setup, *conf, delay);
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    const TRcAveragerSetupHQxxx* avg = setup->GetSetupOfAveragerHQxxx();
    const auto* tb = dynamic_cast<const TRcTbSetupDiscrete*>(setup->GetTbSetup());
    // The averager controls code the sampling rate of a discrete timebase;
    // without one, or without averager setup, the averager keeps its words.
    DDrStatus status;
    if (TRcAveragerCntrlA* control = GetAvgCntrlP(setup->GetAcqSetup());
        control != nullptr && avg != nullptr && tb != nullptr) {
        status = control->LoadNewSetup(*avg, setup->GetLUVSetup(), *tb, setup->GetAcqSetup());
    }
    status.KeepWorse(DDrStatus(GetHW_Control()->Load("FullSetup")));
    if (GetDevice().IsSimulated() && setup->IsVisible()) {
        LoadSimulatedSetup(*setup);
    }
    return status;
}

void TRcBoardHQxxx::LoadPreviousProcessingSetup(const TRcAcqSetup& acq)
{
    if (TRcAveragerCntrlA* control = GetAvgCntrlP(acq); control != nullptr) {
        control->LoadPreviousSetup();
    }
}

DDrStatus TRcBoardHQxxx::ResetTimeStamps()
{
    DDrStatus status;
    if (m_averager) {
        status.KeepWorse(m_averager->ResetTimeStamps());
    }
    if (m_processing) {
        status.KeepWorse(m_processing->ResetTimeStamps());
    }
    status.KeepWorse(TRcBoardSb1::ResetTimeStamps());
    return status;
}
