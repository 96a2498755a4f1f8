#include "TRcBoardKX996.h"

#include "DDrCalProgress.h"
#include "DDrDevice.h"
#include "DDrSettlingTime.h"
#include "DDrLog.h"
#include "HW_Control.h"
#include "HW_ListExec.h"
#include "MvStatusCodes.h"
#include "TRcBoardConfKX996.h"
#include "TRcBoardDelay.h"
#include "TRcBoardReadPCI.h"
#include "TRcCalFlags.h"
#include "TRcCalibratorLikeKX996.h"
#include "TRcCalibratorMeasuresShort.h"
#include "TRcChanDesc.h"
#include "TRcChannelCntrlLikeKX996.h"
#include "TRcDesc.h"
#include "TRcDigitizerCntrlLikeKX996.h"
#include "TRcInstrSetup.h"
#include "TRcLUVCntrl.h"
#include "TRcSupportCntrl.h"
#include "TRcTbSetup.h"
#include "TRcTimebaseCntrlLikeKX996.h"
#include "TRcTriggerCntrlStd.h"
#include "TRcZkbusSetup.h"

namespace {

constexpr int32_t Kx996TimebaseSynth = 3;
constexpr int32_t Kx996TimebaseSynthB = 5;
constexpr int32_t Kx996NotRevACalTypes = 2;
constexpr int32_t Kx996HiddenVisibility = 1;

// The calibration values of a board after revision A follow those of
// revision A.
TRcCalDescKX996::CalType Kx996CalType(const TRcDesc& desc)
{
    return desc.GetCalValuesToUse() + (desc.GetIsNotRevA() ? Kx996NotRevACalTypes : 0);
}

} // namespace

TRcBoardKX996::TRcBoardKX996(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : TRcBoardSb1(device, iniFile, geoMap), m_calDesc(0)
{}

TRcBoardKX996::~TRcBoardKX996() = default;

DDrBoard* TRcBoardKX996::Make(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
{
    return new TRcBoardKX996(device, iniFile, geoMap);
}

DDrStatus TRcBoardKX996::Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                                      const Visibility& visibility, int32_t value1, int32_t value2)
{
    const TRcDesc& desc = GetTRcDesc();
    // The controls and the calibrator hold eight channels and eight
    // converters; a descriptor that counts more, a channel count that reads
    // as negative, or more data bits than the calibrator's codes hold, is
    // refused before any part is made.
    if (desc.GetNbrOfDigChannels() < 0 || desc.GetNbrOfDigChannels() > MaxChannels ||
        desc.GetNbrOfDigChannels() * desc.GetNbrOfADCsPerChannel() > MaxAdcs ||
        desc.GetNbrOfDigitizers() > MaxChannels || desc.GetNbrOfDataBits() > MaxDataBits) {
        return MORVANE_ERROR_UNSUPPORTED_DEVICE;
    }
    DDrStatus status = TRcBoardSb1::Create_Child(logFile, progress, role, visibility, value1, value2);
    if (status.GetSeverity() > 2) {
        return status;
    }
    HW_Control* control = GetHW_Control();
    m_calDesc = TRcCalDescKX996(Kx996CalType(desc));
    m_luv = std::make_unique<TRcLUVCntrl>(desc, desc, control);
    m_support = std::make_unique<TRcSupportCntrl>(GetParts(), GetCalPartList(), *GetAttrList(), desc, desc,
                                                  control, GetIniFile(), GetName());
    const int32_t timebase = desc.GetTimebaseType();
    if (timebase == Kx996TimebaseSynth || timebase == Kx996TimebaseSynthB) {
        m_timebase = std::make_unique<TRcTimebaseCntrlLikeKX996>(GetParts(), desc, control, GetIniFile());
        m_timebase->ResetNow();
    }
    for (int32_t channel = 0; channel < desc.GetNbrOfDigChannels(); ++channel) {
        m_channels[static_cast<size_t>(channel)] = std::make_unique<TRcChannelCntrlLikeKX996>(
            GetParts(),
            TRcChannelCntrlA::GetAutoDetectedFe(this, desc, desc, channel, value1, value2, GetIsSimulated(),
                                                control),
            control);
    }
    const int32_t type = desc.GetDigitizerType();
    const int32_t adcsPerChannel = std::max(desc.GetNbrOfADCsPerChannel(), 1);
    for (int32_t index = 0; index < desc.GetNbrOfDigitizers(); ++index) {
        const int32_t channel = type == 2 || type > 4 ? index / adcsPerChannel : index;
        if (const TRcChannelCntrlA* owner = GetChannelCntrl(channel); owner != nullptr) {
            m_digitizers.push_back(std::make_unique<TRcDigitizerCntrlLikeKX996>(
                this, *GetAttrList(), desc, owner->GetChanDesc(), control, index));
        }
    }
    m_trigIn = std::make_unique<TRcChanDesc>(desc, desc, this, -1, value1, value2);
    m_trigIn2 = std::make_unique<TRcChanDesc>(desc, desc, this, -2, value1, value2);
    m_trigger = std::make_unique<TRcTriggerCntrlStd>(GetParts(), GetCalPartList(), *GetCalTimers(), m_calDesc,
                                                     desc, desc, *m_trigIn, *m_trigIn2, control);
    if (visibility.m_flag != Kx996HiddenVisibility) {
        m_calMeasures = std::make_unique<TRcCalibratorMeasuresShort>(this, desc, 0);
        m_calibrator = std::make_unique<TRcCalibratorLikeKX996>(
            m_calMeasures.get(), this, m_calDesc, *GetCalTimers(), *GetAttrList(), desc, logFile, &progress);
    }
    AddPartsToLoadLists(*control);
    m_reader = std::make_unique<TRcBoardReadPCI>(&GetDevice(), this, &desc,
                                                 m_digitizers.empty() ? nullptr : m_digitizers.front().get(),
                                                 *GetAttrList(), GetIniFile());
    // A module that refuses its initialisation is not a sound board.
    HW_KeepLargerCode(status, GetDevice().Initialize(InitializeValue));
    SetDMAPermission(true);
    return status;
}

DDrStatus TRcBoardKX996::Clean_Child()
{
    m_reader.reset();
    for (auto& channel : m_channels) {
        channel.reset();
    }
    m_digitizers.clear();
    m_luv.reset();
    m_support.reset();
    m_timebase.reset();
    m_trigger.reset();
    m_calibrator.reset();
    m_calMeasures.reset();
    m_trigIn2.reset();
    m_trigIn.reset();
    return TRcBoardSb1::Clean_Child();
}

TRcTriggerCntrlA* TRcBoardKX996::GetTrigCntrl() const
{
    return m_trigger.get();
}

TRcTimebaseCntrlA* TRcBoardKX996::GetTimebaseCntrl() const
{
    return m_timebase.get();
}

TRcTimebaseCntrlLikeKX996* TRcBoardKX996::TimebaseLikeKX996() const
{
    return m_timebase.get();
}

TRcDigitizerCntrlA* TRcBoardKX996::GetDigCntrl(int32_t index) const
{
    return index >= 0 && static_cast<size_t>(index) < m_digitizers.size()
               ? m_digitizers[static_cast<size_t>(index)].get()
               : nullptr;
}

TRcBoardRead* TRcBoardKX996::GetBoardReadP(const TRcAcqSetup*)
{
    return m_reader.get();
}

double TRcBoardKX996::GetTDCTimePerBin(double sampleRate) const
{
    return m_calibrator ? m_calibrator->GetTDCTimePerBin(sampleRate) : 0.0;
}

double TRcBoardKX996::GetCalTimeEstimateFactor() const
{
    return m_calibrator ? m_calibrator->GetCalTimeEstimateFactor() : 1.0;
}

DDrStatus TRcBoardKX996::CalSaveToBuffer(TRcCalBinFileBufferOut&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

DDrStatus TRcBoardKX996::CalLoadFromBuffer(TRcCalBinFileBufferIn&)
{
    return MORVANE_ERROR_NOT_SUPPORTED;
}

void TRcBoardKX996::SetInstrP(TRcInstr* instrument)
{
    if (m_calMeasures) {
        m_calMeasures->SetInstrP(instrument, m_calDesc.GetDefaultSettlingTime());
    }
}

bool TRcBoardKX996::IsZKBUSCompatibleWith(const TRcBoard* other) const
{
    if (!TRcBoardSb1::IsZKBUSCompatibleWith(other)) {
        return false;
    }
    const int32_t combination = GetTRcDesc().GetChanCombination();
    if (combination == 7 || combination == 8) {
        return other != nullptr && other->GetBoardDesc().GetIsNotRevA() == GetTRcDesc().GetIsNotRevA();
    }
    return true;
}

DDrStatus TRcBoardKX996::LoadRaising(DDrStatus& status, const char* listName)
{
    HW_KeepLargerCode(status, DDrStatus(GetHW_Control()->Load(listName)));
    return status;
}

DDrStatus TRcBoardKX996::LoadFullBefore()
{
    DDrStatus status;
    TRcTimebaseCntrlLikeKX996* timebase = TimebaseLikeKX996();
    if (GetTRcDesc().GetIsNotRevA() && timebase != nullptr) {
        timebase->ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDResetOn);
        LoadRaising(status, "ResetFenON_ADCClocksOFF");
    }
    return status;
}

DDrStatus TRcBoardKX996::Config996RevD()
{
    DDrStatus status;
    TRcTimebaseCntrlLikeKX996* timebase = TimebaseLikeKX996();
    if (timebase == nullptr) {
        return status;
    }
    const bool slave = GetRole() == RoleSlave;
    if (slave) {
        timebase->ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDResetOn);
        LoadRaising(status, "ResetFenON_ADCClocksOFF");
    }
    timebase->ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDResetOff);
    LoadRaising(status, "ResetFenOFF");
    timebase->ConfigureSpecialD(TRcTimebaseCntrlLikeKX996::SpecialRevDClocksOn);
    if (slave) {
        LoadRaising(status, "ADCClocksON");
    }
    return status;
}

DDrStatus TRcBoardKX996::AcqPrepareAll(DDrSettlingTime& settling, TRcInstrSetup& setup, TRcBoardConfA& conf,
                                       const TRcBoardDelay* delay)
{
    DDrStatus status;
    DDrTRcInstr(GetDevice(), "AcqPrepareAll for load normally\n");
    const TRcTbSetup& tb = *setup.GetTbSetup();
    const TRcLUVSetup& luv = setup.GetLUVSetup();
    conf.PrepareBoardConf(luv, tb, setup.GetTrigSetup(), setup.GetAcqSetup());
    const DDrBoardId& board = GetBoardId();
    if (const TRcChannelSetup* first = setup.GetSetupOfChannel_IntNb(board, 0); first != nullptr) {
        settling |= m_luv->ConfigureForNewSetup(luv, tb, *first, conf);
    }
    for (int32_t index = 0; index < MaxChannels; ++index) {
        const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, index);
        if (m_channels[static_cast<size_t>(index)] && channel != nullptr) {
            settling |= m_channels[static_cast<size_t>(index)]->ConfigureForNewSetup(
                luv, *channel, setup.GetTrigSetup(), conf, m_calibrator.get());
        }
    }
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
    auto* kx996Conf = dynamic_cast<TRcBoardConfKX996*>(&conf);
    for (size_t index = 0; index < m_digitizers.size(); ++index) {
        const int32_t channelNbr = m_luv->GetChannelFromDigitizerNbr(static_cast<int32_t>(index));
        const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, channelNbr);
        if (channel == nullptr || zkbus == nullptr) {
            continue;
        }
        TRcDigitizerCntrlLikeKX996& digitizer = *m_digitizers[index];
        double fpgaDelay = 0.0;
        int32_t fpgaSamples = 0;
        // A pipeline size the module never sent gives a delay it does not
        // have: the load answers the refusal.
        status.KeepWorse(digitizer.PrepareFpga(*channel, luv, tb, conf, m_calibrator.get(), *zkbus,
                                               setup.GetTrigSetup(), setup.GetAcqSetup(), &fpgaDelay,
                                               &fpgaSamples));
        if (kx996Conf != nullptr) {
            kx996Conf->ComputeDelayAndPrePostTrigger(luv, tb, setup.GetAcqSetup(), fpgaDelay, fpgaSamples);
        }
        const TRcBoardDelay boardDelay =
            delay != nullptr
                ? *delay
                : TRcBoardDelay(conf.GetDeltaDelaySoftware() +
                                    (conf.GetDeltaDelayHardwareLong() + conf.GetDeltaDelayHardwareShort()),
                                GetTDCTimePerBin(conf.GetADCSampleRate()));
        settling |= digitizer.ConfigureForNewSetup(*channel, luv, tb, conf, m_calibrator.get(), *zkbus,
                                                   setup.GetTrigSetup(), setup.GetAcqSetup(), boardDelay);
    }
    settling |= m_support->ConfigureForNewSetup(nullptr, setup);
    if (m_timebase) {
        TRcTimebaseCntrlA::RequiredOperation required = 0;
        settling |= m_timebase->ConfigureForNewSetup(nullptr, setup, conf, m_calibrator.get(), &required);
    }
    settling |= m_trigger->ConfigureForNewSetup(nullptr, setup, m_calibrator.get(), conf);
    return status;
}

DDrStatus TRcBoardKX996::PrepareDelayCalibration(const TRcInstrSetup& setup, TRcBoardConfA* conf)
{
    const DDrBoardId& board = GetBoardId();
    const TRcChannelSetup* channel = setup.GetSetupOfChannel_IntNb(board, 0);
    const TRcZkbusSetup* zkbus = setup.GetZkbusSetup(board);
    auto* kx996Conf = dynamic_cast<TRcBoardConfKX996*>(conf);
    if (m_digitizers.empty() || channel == nullptr || zkbus == nullptr || setup.GetTbSetup() == nullptr ||
        kx996Conf == nullptr) {
        return DDrStatus();
    }
    double fpgaDelay = 0.0;
    int32_t fpgaSamples = 0;
    const DDrStatus status = m_digitizers.front()->PrepareFpga(
        *channel, setup.GetLUVSetup(), *setup.GetTbSetup(), *conf, m_calibrator.get(), *zkbus,
        setup.GetTrigSetup(), setup.GetAcqSetup(), &fpgaDelay, &fpgaSamples);
    kx996Conf->ComputeDelayAndPrePostTrigger(setup.GetLUVSetup(), *setup.GetTbSetup(), setup.GetAcqSetup(),
                                             fpgaDelay, fpgaSamples);
    return status;
}

DDrStatus TRcBoardKX996::LoadFull(TRcInstrSetup* setup, TRcBoardConfA* conf, DDrSettlingTime* settling,
                                  const TRcBoardDelay* delay, AfterLoadType* afterLoad)
{
    if (setup == nullptr || conf == nullptr || settling == nullptr || setup->GetTbSetup() == nullptr) {
        return VI_ERROR_PARAMETER1;
    }
    DDrStatus status;
    if (GetTRcDesc().GetIsNotRevA()) {
        status.KeepWorse(Config996RevD());
    }
    status.KeepWorse(AcqPrepareAll(*settling, *setup, *conf, delay));
    status.KeepWorse(DDrStatus(GetHW_Control()->Load("FullSetup")));
    if (GetDevice().IsSimulated() && setup->IsVisible()) {
        LoadSimulatedSetup(*setup);
    }
    if (afterLoad != nullptr) {
        *afterLoad = AfterLoadStart;
    }
    return status;
}

DDrStatus TRcBoardKX996::WaitForAcquisitionEnd(const TRcAcqSetup&, int32_t timeoutMs)
{
    return WaitForAcqEndInterrupt(timeoutMs, 0);
}

DDrStatus TRcBoardKX996::Calibrate_Child(const TRcCalFlags& flags, TRcBoardConfA*, bool& changed)
{
    if (GetCalProgress() != nullptr && GetCalProgress()->IsCalibrateCancel()) {
        return MORVANE_ERROR_OPERATION_CANCELLED;
    }
    // A hidden board has no calibrator.
    if (!m_calibrator) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_calibrator->Calibrate(flags, &changed);
}

DDrStatus TRcBoardKX996::TestCalCurve(const TRcChanDesc& channel, int32_t kind, int32_t value3, double value4,
                                      int32_t value5, int32_t value6, int32_t combination1,
                                      int32_t combination2, int32_t index, double interval, int32_t value11,
                                      int32_t value12, int32_t count, double start, double end, double* x,
                                      double* y)
{
    if (!m_calibrator) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_calibrator->TestCalCurve(channel, kind, value3, value4, value5, value6, combination1,
                                      combination2, index, interval, value11, value12, count, start, end, x,
                                      y);
}

DDrStatus TRcBoardKX996::TestCalParam(const TRcChanDesc& channel, int32_t kind, MvFixedFS fullScale,
                                      double value4, MvBandWidthLimit bandwidth, int32_t value6,
                                      int32_t combination1, int32_t combination2, int32_t adc,
                                      double interval, int32_t value11, int32_t value12, int32_t* out,
                                      double* outValue)
{
    if (!m_calibrator) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    return m_calibrator->TestCalParam(channel, kind, fullScale, value4, bandwidth, value6, combination1,
                                      combination2, adc, interval, value11, value12, out, outValue);
}
