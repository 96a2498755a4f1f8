#include "TRcMezzR3659E_41668.h"

#include "HW_Control.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "MvStatusCodes.h"
#include "TRcADCQuad_EV8AQ160.h"
#include "TRcCalAdcMap.h"
#include "TRcCalPartList.h"
#include "TRcChanConf.h"
#include "TRcChannelCntrlJibManConst.h"

#include <cstdio>

namespace {

constexpr uint32_t MezzZoneBase = 0x4000;
constexpr uint32_t MezzZoneStride = 0x1000;
constexpr uint32_t MezzTemperatureOffset = 0x118;
constexpr uint32_t MezzAdcOffset = 0x200;
constexpr uint32_t MezzControlOffset = 0x300;
constexpr uint32_t MezzPowerBit = 0x1;
constexpr TRcPart::PowerState MezzPowerOn = TRcPart::PowerUp;
constexpr TRcPart::PowerState MezzPowerOff = TRcPart::PowerDown;
constexpr MvCalParam MezzParamLastAdcMap = 3;
constexpr MvCalParam MezzParamDelay = 4;
constexpr MvCalParam MezzParamFirstFrontEnd = 6;
constexpr MvCalParam MezzParamLastFrontEnd = 9;

std::string MezzText(const char* pattern, int32_t mezzanine)
{
    char text[64];
    std::snprintf(text, sizeof text, pattern, static_cast<int>(mezzanine), 0);
    return text;
}

DDrBoardId MezzBoard(const HW_Control* control)
{
    return DDrBoardId(static_cast<uint32_t>(control != nullptr ? control->GetBoardId() : 0));
}

} // namespace

TRcMezzR3659E_41668::TRcMezzR3659E_41668(UTlAttrList& attrList, TRcBoard* board, DDrPartList& parts,
                                         TRcCalPartList& calParts, TRcCalTimers& timers,
                                         const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc,
                                         const TRcDescChanA& chanDesc, HW_Control* control, int32_t mezzanine,
                                         int32_t firstChannel, int32_t userBase, int32_t trigBase)
    : TRcMezzanineA(parts, "TRcMezzR3659E_41668", mezzanine, 0, 0, 5, 150, 200), m_control(control),
      m_adcMap(std::make_unique<TRcCalAdcMap>(
          parts, static_cast<TRcCal::Id>(TRcCal::IdMezzanine00 + mezzanine), timers, calDesc, boardDesc)),
      m_adcConfig(MezzBoard(control), firstChannel), m_firstChannel(firstChannel)
{
    calParts.Add(m_adcMap.get());
    const uint32_t zone = MezzZoneBase + MezzZoneStride * static_cast<uint32_t>(mezzanine);
    const std::string adcName = MezzText("Mezz %i ADC %i", mezzanine);
    m_adc = std::make_unique<TRcADCQuad_EV8AQ160>(attrList, timers, calDesc, boardDesc, adcName.c_str(),
                                                  zone + MezzAdcOffset, control, parts, calParts, 100, 50, 5,
                                                  *m_adcMap);
    m_adc->SetConfig(&m_adcConfig);
    m_temperature = std::make_unique<HW_Reg32BitRO>(control, adcName.c_str(), "Temperature",
                                                    static_cast<int32_t>(zone + MezzTemperatureOffset));
    m_mezzControl =
        std::make_unique<HW_Reg32BitWO>(control, MezzText("Mezz %i", mezzanine).c_str(), "Control",
                                        static_cast<int32_t>(zone + MezzControlOffset));
    for (int32_t index = 0; index < NbrChannels; ++index) {
        auto& desc = m_chanDescs[static_cast<size_t>(index)];
        desc = std::make_unique<TRcChanDesc>(boardDesc, chanDesc, board, firstChannel + index, userBase,
                                             trigBase, FrontEndType);
        m_channels[static_cast<size_t>(index)] = std::make_unique<TRcChannelCntrlJibManConst>(
            parts, calParts, timers, calDesc, boardDesc, *desc, control, *m_adcMap);
    }
}

TRcMezzR3659E_41668::~TRcMezzR3659E_41668() = default;

DDrStatus TRcMezzR3659E_41668::Power(HW_ListExec& list, const PowerState& state)
{
    DDrStatus status;
    const uint32_t held = m_mezzControl->RequestedVal();
    if (state == MezzPowerOn) {
        Write(list, *m_mezzControl, held | MezzPowerBit, " -> Power On Mezzanine");
    }
    status.KeepWorse(m_adc->Power(list, state));
    if (state == MezzPowerOff) {
        Write(list, *m_mezzControl, held & ~MezzPowerBit, " -> Power Off Mezzanine");
    }
    return status;
}

DDrStatus TRcMezzR3659E_41668::Init(HW_ListExec& list)
{
    DDrStatus status = Power(list, MezzPowerOn);
    status.KeepWorse(m_adc->Init(list));
    return status;
}

DDrStatus TRcMezzR3659E_41668::Reset(HW_ListExec& list)
{
    return m_adc->Reset(list);
}

DDrStatus TRcMezzR3659E_41668::DeviceIO(DDrPartIO&)
{
    return DDrStatus();
}

DDrStatus TRcMezzR3659E_41668::GetRegisters(std::list<HW_RegisterA*>& registers)
{
    return m_adc->GetRegisters(registers);
}

DDrStatus TRcMezzR3659E_41668::ConfFull(HW_ListExec& list, const TRcInstrSetup& setup,
                                        const TRcBoardConfA& conf)
{
    DDrStatus status;
    for (const auto& channel : m_channels) {
        status.KeepWorse(channel->ConfFull(list, setup, conf));
    }
    status.KeepWorse(m_adc->ConfFull(list, setup, conf));
    return status;
}

DDrStatus TRcMezzR3659E_41668::ConfReload(HW_ListExec&)
{
    return DDrStatus();
}

bool TRcMezzR3659E_41668::ContainsChannel(int32_t intChan) const
{
    return intChan >= m_firstChannel && intChan < m_firstChannel + NbrChannels;
}

TRcChannelCntrlA* TRcMezzR3659E_41668::GetChannelCntrl(int32_t intChan) const
{
    return ContainsChannel(intChan) ? m_channels[static_cast<size_t>(intChan - m_firstChannel)].get()
                                    : nullptr;
}

const TRcChanDesc* TRcMezzR3659E_41668::GetChanDesc(int32_t intChan) const
{
    const TRcChannelCntrlA* cntrl = GetChannelCntrl(intChan);
    return cntrl != nullptr ? &cntrl->GetChanDesc() : nullptr;
}

TRcChannelCntrlJibManConst* TRcMezzR3659E_41668::FrontEndOf(const TRcChanConf& conf) const
{
    return ContainsChannel(conf.intChan)
               ? m_channels[static_cast<size_t>(conf.intChan - m_firstChannel)].get()
               : nullptr;
}

int32_t TRcMezzR3659E_41668::GetLastCalTimeStamp(const TRcChanConf& conf) const
{
    const TRcChannelCntrlJibManConst* channel = FrontEndOf(conf);
    return channel != nullptr ? m_adcMap->GetLastCalTimeStamp(channel->GetChanDesc(), conf) : 0;
}

std::string TRcMezzR3659E_41668::GetLastCalTimeStampString(const TRcChanConf& conf) const
{
    const TRcChannelCntrlJibManConst* channel = FrontEndOf(conf);
    return channel != nullptr ? m_adcMap->GetLastCalTimeStampString(channel->GetChanDesc(), conf)
                              : "Not calibrated";
}

TRcCalStatus TRcMezzR3659E_41668::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                            TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                            int32_t stepIndex, double temperature, DDrCalProgress& progress)
{
    return m_adcMap->Calibrate(flags, setup, measures, logFile, stepIndex, temperature, progress);
}

void TRcMezzR3659E_41668::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                                   const TRcCalSeqSetup& setup)
{
    m_adcMap->CalClear(measures, flags, setup);
}

DDrStatus TRcMezzR3659E_41668::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_adcMap->CalSaveTo(buffer);
}

DDrStatus TRcMezzR3659E_41668::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return m_adcMap->CalLoadFrom(buffer);
}

void TRcMezzR3659E_41668::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    m_adcMap->CalCsvOutput(setup, logFile);
}

double TRcMezzR3659E_41668::GetLastCalTemperature(const TRcChanConf& conf) const
{
    const TRcChannelCntrlJibManConst* channel = FrontEndOf(conf);
    return channel != nullptr ? m_adcMap->GetLastCalTemperature(channel->GetChanDesc(), conf) : 0.0;
}

DDrStatus TRcMezzR3659E_41668::GetAdcTemperature(int32_t adc, double& temperature) const
{
    temperature = -1.0;
    if (adc != 0 || !m_temperature) {
        return MORVANE_ERROR_NO_DATA;
    }
    HW_ListExec list("Temperature");
    uint32_t value = 0;
    Read(list, *m_temperature, &value);
    const DDrStatus status = list.Execute(m_control->GetDevice());
    // A read that failed left nothing in the word: its 0 is no temperature.
    if (status.GetSeverity() > 1) {
        return status;
    }
    const auto field = static_cast<int32_t>(value) >> 19;
    temperature = field * 0.0625;
    return status;
}

DDrStatus TRcMezzR3659E_41668::ConfigureForTorWindowCaptureCal(HW_ListExec& list)
{
    m_adc->SetTestSignal(list, TRcADCQuad_EV8AQ160::TestSignalFlashing);
    return DDrStatus();
}

DDrStatus TRcMezzR3659E_41668::ConfigureForTorChannelAlignCal(HW_ListExec& list)
{
    m_adc->SetTestSignal(list, TRcADCQuad_EV8AQ160::TestSignalRamp);
    return DDrStatus();
}

DDrStatus TRcMezzR3659E_41668::EndTorAdcPortCal(HW_ListExec& list)
{
    m_adc->SetTestSignal(list, TRcADCQuad_EV8AQ160::TestSignalNone);
    return DDrStatus();
}

DDrStatus TRcMezzR3659E_41668::TestCalParam(const TRcChanConf& conf, const MvCalParam& param,
                                            MvFixedFS fullScale, MvBandWidthLimit bwLimit, int32_t a,
                                            int32_t b, int32_t c, int32_t d, int32_t* value, double* result)
{
    DDrStatus status;
    TRcChannelCntrlJibManConst* channel = FrontEndOf(conf);
    if (param >= 0 && param <= MezzParamLastAdcMap) {
        if (channel == nullptr) {
            return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
        }
        status.KeepWorse(
            m_adcMap->TestCalParam(channel->GetChanDesc(), conf, param, fullScale, bwLimit, b, value));
    } else if (param == MezzParamDelay) {
        status.KeepWorse(m_adc->TestCalParam(conf, param, b, value));
    } else if (param >= MezzParamFirstFrontEnd && param <= MezzParamLastFrontEnd) {
        if (channel != nullptr && conf.intChan >= 0) {
            status.KeepWorse(
                channel->TestCalParam(conf, param, fullScale, bwLimit, a, b, c, d, value, result));
        } else {
            HW_KeepLargerCode(status, DDrStatus(MORVANE_ERROR_SETUP_NOT_AVAILABLE));
        }
    }
    return status;
}

DDrStatus TRcMezzR3659E_41668::TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                              MvPath path, int32_t a, double sampInterval, int32_t b,
                                              double c, double d, double* out1, double* out2)
{
    return m_adc->TestDelayCurve(measures, chanDesc, path, a, sampInterval, b, c, d, out1, out2);
}

DDrStatus TRcMezzR3659E_41668::TestCurrentDelays(TRcCalibratorMeasuresA& measures,
                                                 const TRcChanDesc& chanDesc, MvPath path,
                                                 double sampInterval, int32_t n, double* out1, double* out2)
{
    return m_adc->TestCurrentDelays(measures, chanDesc, path, sampInterval, n, out1, out2);
}
