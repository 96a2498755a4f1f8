#include "TRcCalResyncMap.h"

#include "TRcCalResyncIndex.h"
#include "TRcCalSeqSetup.h"
#include "TRcCalibratorMeasuresA.h"
#include "TRcCalibratorTDC.h"
#include "TRcChanConf.h"
#include "TRcDescBoardA.h"
#include "TRcLUVSetup.h"
#include "UTlAttrList.h"
#include "UTlCrt.h"
#include "UTlLogFile.h"

#include <algorithm>

namespace {

constexpr std::size_t ResyncMapColumnsSize = 256;

} // namespace

TRcCalResyncMap::TRcCalResyncMap(UTlAttrList& attrList, const TRcCal::Id& id, UTlTimer& timer,
                                 const TRcCalibratorTDCResynch::CalConstants& constants,
                                 const TRcDescBoardA& boardDesc, const TRcCalibratorTDC& tdc,
                                 bool addAttribute)
    : TRcCal(id), m_attrList(attrList), m_tdc(tdc),
      m_invertResync("m_invertResync", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                     0),
      m_attributeAdded(addAttribute), m_cells(boardDesc.GetNbrPath(), [&] {
          return std::make_unique<TRcCalibratorTDCResynch>(&timer, constants);
      })
{
    m_invertResync.Init(0, 0, 1, 1);
    if (m_attributeAdded) {
        m_attrList.AddAttribute(&m_invertResync);
    }
}

TRcCalResyncMap::~TRcCalResyncMap()
{
    if (m_attributeAdded) {
        m_attrList.RemoveAttribute(&m_invertResync);
    }
}

TRcCalibratorTDCResynch* TRcCalResyncMap::Get(const TRcCalResyncIndex& index) const
{
    return m_cells.Get(index.GetPath(), index.GetDelayCase());
}

bool TRcCalResyncMap::GetInvert(const TRcCalResyncIndex& index, double frequency)
{
    if (const TRcCalibratorTDCResynch* calibrator = Get(index)) {
        m_invertResync.Set(calibrator->GetInvert(frequency) ? 1 : 0, UTlAttrA::Consistency::UpdateAttribute);
    }
    return m_invertResync.Get() != 0;
}

double TRcCalResyncMap::GetDelta(const TRcCalResyncIndex& index, double frequency) const
{
    const TRcCalibratorTDCResynch* calibrator = Get(index);
    return calibrator != nullptr ? calibrator->GetDelta(frequency) : 0.0;
}

TRcCalibratorTDCResynch* TRcCalResyncMap::StepCell(const TRcCalSeqSetup& setup,
                                                   TRcCalibratorMeasuresA& measures, TRcChanConf& conf) const
{
    const TRcChanDesc* chanDesc = measures.GetDigChanDesc(setup.Get_s32(TRcCalSeqSetupItem::AttrChannel));
    if (chanDesc == nullptr) {
        return nullptr;
    }
    conf = measures.GetChanConfCal(*chanDesc);
    return Get(TRcCalResyncIndex(setup.Get_s32(TRcCalSeqSetupItem::AttrPath), conf.delayCase));
}

TRcCalStatus TRcCalResyncMap::Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                                        TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t,
                                        double, DDrCalProgress&)
{
    TRcChanConf conf;
    TRcCalibratorTDCResynch* calibrator = StepCell(setup, measures, conf);
    if (calibrator == nullptr) {
        return TRcCalStatus(TRcCalStatus::CalSkipped);
    }
    TRcCalStatus result(TRcCalStatus::CalSucceed);
    calibrator->Calibrate(&measures, conf, m_tdc.GetTimePerBin(conf.adcSampleRate), logFile, flags, result);
    return result;
}

void TRcCalResyncMap::CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags&,
                               const TRcCalSeqSetup& setup)
{
    TRcChanConf conf;
    if (TRcCalibratorTDCResynch* calibrator = StepCell(setup, measures, conf)) {
        calibrator->Clear();
    }
}

void TRcCalResyncMap::CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile)
{
    m_cells.ForEach([&](int32_t path, int32_t delayCase, const TRcCalibratorTDCResynch& calibrator) {
        const char* pathText = setup.GetStringFromPath(path);
        char columns[ResyncMapColumnsSize] = "";
        UTlCrt::snprintf(columns, sizeof columns, ",,%s,,,,%d", pathText != nullptr ? pathText : "",
                         delayCase);
        std::string lines;
        calibrator.GetCSVInfo(columns, lines);
        if (!lines.empty()) {
            logFile.Append(lines.c_str());
        }
    });
}

DDrStatus TRcCalResyncMap::CalSaveTo(TRcCalBinFileBufferOut& buffer) const
{
    return m_cells.Save(buffer);
}

DDrStatus TRcCalResyncMap::CalLoadFrom(TRcCalBinFileBufferIn& buffer)
{
    return m_cells.Load(buffer);
}
