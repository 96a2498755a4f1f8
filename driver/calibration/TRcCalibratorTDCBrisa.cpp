#include "TRcCalibratorTDCBrisa.h"

#include "TRcCalibratorMeasuresA.h"

#include <cmath>

namespace {

constexpr signed char BrisaTagWidth = 7;

// The Brisa chip's reads spread more: up to 40 codes pass.
constexpr TRcCalibratorTDCFenA::Variant BrisaVariant = {40.0, 3, true, true, BrisaTagWidth, "Width [codes]"};

} // namespace

const TRcCalibratorTDCBrisa::CalConstantsValue TRcCalibratorTDCBrisa::allTDCConstants[NbrConstantSets] = {
    {4,
     2,
     {{{0, 6800, 0, 0, 6.0}, {1, 6800, 8, 3650, 2.5}, {1, 6800, 63, 3700, 2.5}, {2, 6800, 8, 2900, 1.2}}},
     16384,
     16000,
     9000,
     500,
     8,
     8e8,
     "TDC Fen863 Brisaian Calibration"},
};

TRcCalibratorTDCBrisa::TRcCalibratorTDCBrisa(UTlTimer* timer, UTlAttrList& attrList, const DDrBoardId& board,
                                             const CalConstants& constants)
    : TRcCalibratorTDCFenA(timer, attrList, board, SettingsOf(GetCalConstantsValue(constants)), BrisaVariant)
{}

const TRcCalibratorTDCBrisa::CalConstantsValue&
TRcCalibratorTDCBrisa::GetCalConstantsValue(const CalConstants&)
{
    return allTDCConstants[0];
}

// A TDC that is off keeps the first range's width.
TRcCalibratorTDCFenA::Settings TRcCalibratorTDCBrisa::SettingsOf(const CalConstantsValue& set)
{
    Settings settings{set.nRanges,
                      set.defaultRange,
                      set.nbCodes,
                      set.syncMax,
                      set.syncMin,
                      set.minRange,
                      set.periods,
                      set.minRefFreq,
                      static_cast<double>(set.ranges[0].width),
                      set.name,
                      {}};
    for (const RangeRecord& record : set.ranges) {
        settings.records.push_back({record.config, static_cast<double>(record.width), record.refCurrent,
                                    record.offset, record.timePerBinPs});
    }
    return settings;
}

double TRcCalibratorTDCBrisa::GetTimePerBin(double adcRate) const
{
    // A file's table may hold a value that is not a number, which no limit
    // holds back: answered as the time per code of a TDC that could not be
    // measured, so that no delay built on it becomes one too.
    const double seconds = TimePerBinAt(adcRate);
    return std::isnan(seconds) ? 0.0 : seconds;
}

int32_t TRcCalibratorTDCBrisa::GetTDCWidth(double adcRate) const
{
    return ExtraTableAt(adcRate).GetY_AsLong(adcRate);
}

bool TRcCalibratorTDCBrisa::IsNotCalibratedAtAll() const
{
    return GetRangeTable().IsEmpty();
}

TRcCalStatus& TRcCalibratorTDCBrisa::ReadTDCAverage(TRcCalibratorMeasuresA* measures, double* mean,
                                                    double* sdev, TRcCalStatus& status) const
{
    return measures->ReadTDCAverage(mean, sdev, status);
}
