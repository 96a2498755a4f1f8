#include "TRcCalDelayMap.h"

#include "MvStatusCodes.h"
#include "TRcCalDelayIndex.h"
#include "TRcCalDescA.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorDelay.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcChanConf.h"
#include "TRcDescBoardA.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetup.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"

#include <algorithm>

namespace {

constexpr MvCalParam DelayParamCode = 4;
constexpr std::size_t DelayMapColumnsSize = 256;

// The combination of the service's converter-per-channel setup, set back on
// leaving.
class DelayCombinationKeeper
{
public:
    explicit DelayCombinationKeeper(TRcLUVSetup* luv) : m_luv(luv)
    {
        if (m_luv != nullptr) {
            m_luv->GetChannelCombination(&m_converters, &m_usedMask);
        }
    }
    DelayCombinationKeeper(const DelayCombinationKeeper&) = delete;
    DelayCombinationKeeper& operator=(const DelayCombinationKeeper&) = delete;
    ~DelayCombinationKeeper() = default;

    void Restore(TRcCalibratorMeasuresA& measures) const
    {
        if (m_luv != nullptr) {
            m_luv->SetChannelCombination(m_converters, m_usedMask);
            m_luv->Update();
        }
        measures.Update(false);
    }

private:
    TRcLUVSetup* m_luv;
    int32_t m_converters = 0;
    int32_t m_usedMask = 0;
};

bool DelaySelectPath(TRcCalibratorMeasuresA& measures, MvPath path)
{
    TRcLUVSetup* luv = measures.GetLUVSetup();
    if (luv == nullptr) {
        return false;
    }
    int32_t converters = 0;
    int32_t usedMask = 0;
    luv->GetChanCombFromIndex(path, &converters, &usedMask);
    luv->SetChannelCombination(converters, usedMask);
    luv->Update();
    return true;
}

} // namespace

TRcCalDelayMap::TRcCalDelayMap(UTlAttrList& attrList, DDrPartList&, const TRcCal::Id& id, UTlTimer& timer,
                               const TRcCalDescA& calDesc, const TRcDescBoardA& boardDesc)
    : TRcCal(id), m_cells(boardDesc.GetNbrPath(), [&] {
          return std::make_unique<TRcCalibratorDelay>(attrList, &timer, calDesc.GetDelay());
      })
{}

TRcCalDelayMap::~TRcCalDelayMap() = default;

TRcCalibratorDelay* TRcCalDelayMap::Get(const TRcCalDelayIndex& index) const
{
    return m_cells.Get(index.GetPath(), index.GetDelayCase());
}

TRcCalibratorDelay* TRcCalDelayMap::StepCell(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                                             TRcChanConf& conf) const
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr) {
        return nullptr;
    }
    conf = measures.GetChanConfCal(*chanDesc);
    return Get(TRcCalDelayIndex(setup.Get_s32(TRcCalSeqSetupItem::AttrPath), conf.delayCase));
}

TRcCalStatus TRcCalDelayMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                       TRcCalibratorMeasuresA& measures, UTlLogFile& logFile,
                                       int32_t stepIndex, double temperature, DDrCalProgress&)
{
    TRcChanConf conf;
    TRcCalibratorDelay* calibrator = StepCell(setup, measures, conf);
    if (calibrator == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalSkipped);
    }
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    calibrator->Calibrate(&measures, conf, logFile, flags, temperature, stepIndex, result);
    return result;
}

void TRcCalDelayMap::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags&,
                              const TRcCalSeqSetup& setup)
{
    TRcChanConf conf;
    if (TRcCalibratorDelay* calibrator = StepCell(setup, measures, conf)) {
        calibrator->ClearFast(conf);
    }
}

void TRcCalDelayMap::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    m_cells.ForEach([&](int32_t path, int32_t delayCase, const TRcCalibratorDelay& calibrator) {
        if (calibrator.IsEmpty()) {
            return;
        }
        const char* pathText = setup.GetStringFromPath(path);
        char columns[DelayMapColumnsSize] = "";
        UTlCrt::snprintf(columns, sizeof columns, ",,%s,,,,%d", pathText != nullptr ? pathText : "",
                         delayCase);
        std::string lines;
        calibrator.GetCSVInfo(columns, lines);
        logFile.Append(lines.c_str());
    });
}

DDrStatus TRcCalDelayMap::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_cells.Save(buffer);
}

DDrStatus TRcCalDelayMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return m_cells.Load(buffer);
}

DDrStatus TRcCalDelayMap::TestCalParam(const TRcChanConf& conf, const MvCalParam& param, int32_t adc,
                                       int32_t* value) const
{
    if (param != DelayParamCode) {
        return MORVANE_ERROR_NOT_SUPPORTED;
    }
    const TRcCalibratorDelay* calibrator = Get(TRcCalDelayIndex(conf.path, conf.delayCase));
    if (conf.delayCase <= 0 || calibrator == nullptr || adc < 0 || adc >= TRcCalibratorDelay::NbrAdcs) {
        return MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    }
    if (value == nullptr) {
        return VI_ERROR_PARAMETER4;
    }
    *value = calibrator->GetCorrDelay(adc, conf.sampleRate);
    return DDrStatus();
}

DDrStatus TRcCalDelayMap::TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                            MvPath path, double sampInterval, int32_t n, double* out1,
                                            double* out2)
{
    const DelayCombinationKeeper keeper(measures.GetLUVSetup());
    DDrStatus result = MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    TRcTbSetup* tbSetup = measures.GetTimeBaseSetup();
    if (tbSetup != nullptr && DelaySelectPath(measures, path)) {
        tbSetup->SetIntCkSampInterval(sampInterval);
        measures.Update(false);
        const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
        TRcCalibratorDelay* calibrator = Get(TRcCalDelayIndex(path, conf.delayCase));
        if (tbSetup->GetSampInterval(UTlVar::Status::Coherent) == sampInterval && conf.delayCase > 0 &&
            calibrator != nullptr) {
            result = calibrator->TestCurrentDelays(measures, conf, sampInterval, n, out1, out2);
        }
    }
    keeper.Restore(measures);
    return result;
}

DDrStatus TRcCalDelayMap::TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc,
                                         MvPath path, int32_t relAdc, double sampInterval, int32_t nPoints,
                                         double codeStart, double codeEnd, double* codes, double* delays)
{
    const DelayCombinationKeeper keeper(measures.GetLUVSetup());
    DDrStatus result = MORVANE_ERROR_SETUP_NOT_AVAILABLE;
    if (DelaySelectPath(measures, path) && sampInterval > 0.0 &&
        measures.SetTimeBaseConfigIntCk(1.0 / sampInterval)) {
        const TRcChanConf conf = measures.GetChanConfCal(chanDesc);
        TRcCalibratorDelay* calibrator = Get(TRcCalDelayIndex(path, conf.delayCase));
        if (conf.delayCase > 0 && calibrator != nullptr) {
            result = calibrator->TestDelayCurve(measures, conf, relAdc, sampInterval, nPoints, codeStart,
                                                codeEnd, codes, delays);
        }
    }
    keeper.Restore(measures);
    return result;
}
