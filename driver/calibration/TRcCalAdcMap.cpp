#include "TRcCalAdcMap.h"

#include "MvStatusCodes.h"
#include "TRcCalBinFileBufferIn.h"
#include "TRcCalBinFileBufferOut.h"
#include "TRcCalDescA.h"
#include "TRcCalFlags.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalTimers.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorOffsetRelAndGain.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcChannelSetup.h"
#include "TRcDescBoardA.h"
#include "UTlLogFile.h"

namespace {

constexpr int32_t AdcMapAcqsPerMean = 1;

} // namespace

TRcCalAdcMap::TRcCalAdcMap(DDrPartList&, const TRcCal::Id& id, TRcCalTimers& timers,
                           const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc)
    : TRcCalAdcKeyedMap(id, boardDesc), m_timers(timers), m_calDesc(calDesc)
{}

TRcCalAdcMap::~TRcCalAdcMap() = default;

std::unique_ptr<TRcCalibratorOffsetRelAndGain>
TRcCalAdcMap::new_TRcCalibratorOffsetRelAndGain(const TRcCalAdcIndex& index) const
{
    const MvFixedFS fullScale = index.GetFullScale();
    const MvCalImpIndex impIndex = index.GetImpIndex();
    const int32_t channels = m_boardDesc.GetNbrOfDigChannels();
    return std::make_unique<TRcCalibratorOffsetRelAndGain>(
        m_timers.Get(TRcCalTimers::TimerOffsetRelAndGain), m_calDesc.GetAbsoluteOffset(fullScale, impIndex),
        m_calDesc.GetGainMaster(fullScale, impIndex), m_calDesc.GetGainSlave(fullScale, impIndex),
        m_calDesc.GetRelativeOffset(fullScale, impIndex), AdcCodes(), m_calDesc.GetNbrPoints(impIndex),
        m_calDesc.GetIsPointsXNbrADCS(fullScale, impIndex), AdcMapAcqsPerMean,
        channels * m_boardDesc.GetNbrOfADCsPerChannel(), channels);
}

std::unique_ptr<TRcCalibratorOffsetRelAndGain> TRcCalAdcMap::NewCalibrator(const TRcCalAdcIndex& index) const
{
    return new_TRcCalibratorOffsetRelAndGain(index);
}

TRcCalStatus TRcCalAdcMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                     TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                                     double temperature, DDrCalProgress&)
{
    TRcChanConf conf;
    TRcCalibratorOffsetRelAndGain* calibrator = StepCalibrator(measures, setup, conf);
    if (calibrator == nullptr)
        return TRcCalStatus(TRcCalStatus::CalNotSupported);
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    return calibrator->Calibrate(&measures, conf, logFile, flags, stepIndex, temperature, result);
}

TRcCalibratorOffsetRelAndGain* TRcCalAdcMap::UserCalibrator(const TRcChanDesc& chanDesc,
                                                            const TRcChanConf& conf)
{
    const TRcChannelSetup* user = chanDesc.GetDigSetupUserP();
    if (user == nullptr)
        return GetCalVal(TRcCalAdcIndex(0, 0, conf.path, 0, TRcCalAdcIndex().GetFullScale(), conf.delayCase));
    return GetCalVal(TRcCalAdcIndex(0, user->GetCalImpIndex(), conf.path, user->GetBandWidthLimit(),
                                    user->GetFullScale(UTlVar::Status::Coherent), conf.delayCase));
}

int32_t TRcCalAdcMap::GetLastCalTimeStamp(const TRcChanDesc& chanDesc, const TRcChanConf& conf)
{
    int32_t time = 0;
    UserCalibrator(chanDesc, conf)->GetLastTimestamp(conf, time);
    return time;
}

std::string TRcCalAdcMap::GetLastCalTimeStampString(const TRcChanDesc& chanDesc, const TRcChanConf& conf)
{
    std::string text;
    UserCalibrator(chanDesc, conf)->GetLastTimestampString(conf, text);
    return text;
}

double TRcCalAdcMap::GetLastCalTemperature(const TRcChanDesc& chanDesc, const TRcChanConf& conf)
{
    double temperature = 0.0;
    UserCalibrator(chanDesc, conf)->GetLastTemperature(conf, temperature);
    return temperature;
}

DDrStatus TRcCalAdcMap::TestCalParam(const TRcChanDesc& chanDesc, const TRcChanConf& conf,
                                     const MvCalParam& param, MvFixedFS fullScale, MvBandWidthLimit bwLimit,
                                     int32_t adc, int32_t* value)
{
    int32_t input = 0;
    MvCalImpIndex impIndex = 0;
    const TRcChannelSetup* user = chanDesc.GetDigSetupUserP();
    if (chanDesc.GetIntChanNbr() >= 0 && user != nullptr) {
        impIndex = user->GetCalImpIndex();
        input = user->GetMultiInput();
    }
    const bool adcParam = param == 2 || param == 3;
    if (adcParam && (adc < 0 || adc >= TRcCalibratorOffsetRelAndGain::NbrSlots))
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    const TRcCalibratorOffsetRelAndGain* calibrator =
        GetCalVal(TRcCalAdcIndex(input, impIndex, conf.path, bwLimit, fullScale, conf.delayCase));
    if (value == nullptr)
        return DDrStatus();
    const double rate = conf.adcSampleRate;
    switch (param) {
    case 0:
        *value = calibrator->GetDeltaOffset(chanDesc, rate);
        break;
    case 1:
        *value = conf.nbrAdc <= 0 ? -1 : calibrator->GetADCGain(0, rate);
        break;
    case 2:
        *value = calibrator->GetADCRelativeOffset(adc, rate);
        break;
    case 3:
        *value = calibrator->GetADCGain(adc, rate);
        break;
    default:
        break;
    }
    return DDrStatus();
}
