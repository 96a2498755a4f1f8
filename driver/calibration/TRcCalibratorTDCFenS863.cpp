#include "TRcCalibratorTDCFenS863.h"

#include "DDrBoardId.h"
#include "UTlAttrList.h"

#include <algorithm>

namespace {

constexpr double FenS863MaxTimePerBin = 10000.0;
constexpr signed char FenS863TagDelay = 6;
constexpr TRcCalibratorTDCFenS863::RangeRecord FenUnusedRecord = {-1, -1.0, -1, -1, -1.0};

// A KX858 chip reads each Sync3 code inside the search's Sync flags and
// keeps the range record's delay; its reads should stay within 10 codes.
constexpr TRcCalibratorTDCFenA::Variant FenS863Variant = {10.0,        4, false, false, FenS863TagDelay,
                                                          "Delay [ns]"};

} // namespace

const TRcCalibratorTDCFenS863::CalConstantsValue TRcCalibratorTDCFenS863::allTDCConstants[NbrConstantSets] = {
    {4,
     3,
     {{{0, -20.25, 0, 0, 28.0},
       {0, 23.5, 0, 4095, 28.0},
       {0, 2.0, 0, 2048, 28.0},
       {1, 0.0, 0, 2048, 14.0},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     29.0,
     "TDC Fen863 Calibration"},
    {4,
     3,
     {{{0, 10.4, 0, 0, 26.4},
       {0, 39.4, 0, 4095, 26.4},
       {0, 18.0, 0, 2048, 26.4},
       {1, 16.3, 0, 2048, 13.2},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     80.0,
     "TDC Fen863 Calibration"},
    {4,
     3,
     {{{0, -2.0, 0, 0, 27.0},
       {0, 40.0, 0, 4095, 27.0},
       {0, 19.3, 0, 2048, 27.0},
       {1, 18.3, 0, 2048, 13.4},
       FenUnusedRecord}},
     4096,
     4090,
     2048,
     500,
     16,
     8e8,
     80.0,
     "TDC Fen863 FRT3066 Calibration"},
};

TRcCalibratorTDCFenS863::TRcCalibratorTDCFenS863(UTlTimer* calTimer, UTlAttrList& list,
                                                 const DDrBoardId& board, const CalConstants& set)
    : TRcCalibratorTDCFenA(calTimer, list, board, SettingsOf(GetCalConstantsValue(set)), FenS863Variant),
      m_timePerBinTDC("m_timePerBinTDC", MvAttrAccessReadWrite, MvAttrCategoryInternal,
                      MvAttrVisibilityPrivate, static_cast<int32_t>(board.GetValue() << 24))
{
    m_timePerBinTDC.Init(0.0, 0.0, FenS863MaxTimePerBin);
    GetAttrList().AddAttribute(&m_timePerBinTDC);
    GetTimePerBin(0.0);
}

TRcCalibratorTDCFenS863::~TRcCalibratorTDCFenS863()
{
    GetAttrList().RemoveAttribute(&m_timePerBinTDC);
}

const TRcCalibratorTDCFenS863::CalConstantsValue&
TRcCalibratorTDCFenS863::GetCalConstantsValue(const CalConstants& set)
{
    // A negative index reads as a large one: the last set.
    const auto index = static_cast<uint32_t>(set);
    return allTDCConstants[index < NbrConstantSets ? index : NbrConstantSets - 1];
}

// Every record has its tables, the fifth one unsearched and never saved.
TRcCalibratorTDCFenA::Settings TRcCalibratorTDCFenS863::SettingsOf(const CalConstantsValue& set)
{
    Settings settings{set.nRanges,       set.defaultRange, set.nbCodes, set.syncMax,
                      set.syncMin,       set.minRange,     set.periods, set.minRefFreq,
                      set.disabledDelay, set.name,         {}};
    for (const RangeRecord& record : set.ranges) {
        settings.records.push_back(
            {record.config, record.delay, record.refCurrent, record.offset, record.timePerBinPs});
    }
    return settings;
}

double TRcCalibratorTDCFenS863::GetTimePerBin(double adcRate)
{
    m_timePerBinTDC.Set(TimePerBinAt(adcRate), UTlAttrA::Consistency::UpdateAttribute);
    return m_timePerBinTDC.Get();
}

double TRcCalibratorTDCFenS863::GetRangeDelay(double adcRate) const
{
    return ExtraTableAt(adcRate).GetY_LinearFit(adcRate) * 1e-9;
}
