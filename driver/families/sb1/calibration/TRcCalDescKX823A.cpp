#include "TRcCalDescKX823A.h"

#include "TRcCalibratorMeasuresA.h"
#include "TRcDescBoardA.h"

#include <algorithm>

namespace {

constexpr double calDescKx823TdcFrequency = 500e6;
constexpr double calDescKx823SampEffFrequency = 1e9;

constexpr std::array<double, 6> calDescKx823TableA = {8e9, 4e9, 2e9, 1e9, 500e6, 400e6};
constexpr std::array<double, 5> calDescKx823TableB = {1e9, 500e6, 400e6, 250e6, 200e6};

constexpr TRcCalDescKX823A::Group calDescKx823Std1 = {2, 2, 5, 8};
constexpr TRcCalDescKX823A::Group calDescKx823Std2 = {3, 3, 6, 9};
constexpr TRcCalDescKX823A::Group calDescKx823Std3 = {4, 4, 7, 10};
constexpr TRcCalDescKX823A::Group calDescKx823Rel1 = {2, 5, 17, 20};
constexpr TRcCalDescKX823A::Group calDescKx823Rel2 = {3, 5, 18, 21};
constexpr TRcCalDescKX823A::Group calDescKx823Rel3 = {4, 5, 19, 22};
constexpr TRcCalDescKX823A::Group calDescKx823Old1 = {2, 9, 5, 8};

const double* const calDescKx823A = calDescKx823TableA.data();
const double* const calDescKx823B = calDescKx823TableB.data();
constexpr int32_t calDescKx823SizeA = static_cast<int32_t>(calDescKx823TableA.size());
constexpr int32_t calDescKx823SizeB = static_cast<int32_t>(calDescKx823TableB.size());

// One description per calibration type, built when the library is loaded.
const std::array<TRcCalDescKX823A, TRcCalDescKX823A::NbrCalTypes> calDescKx823Types = {
    TRcCalDescKX823A(0, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 8, 2, 8, 1, 2, false, true,
                     false, false, false, 300, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(1, calDescKx823Rel1, calDescKx823Rel2, calDescKx823Rel3, 0, 8, 2, 9, 1, 2, true, false,
                     true, false, false, 300, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(2, calDescKx823Rel1, calDescKx823Rel2, calDescKx823Rel3, 0, 8, 2, 9, 1, 2, true, false,
                     true, false, false, 300, calDescKx823B, calDescKx823SizeB, 130000, 10000),
    TRcCalDescKX823A(3, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 6, 1, 7, 1, 2, false, false,
                     false, false, false, 300, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(4, calDescKx823Old1, calDescKx823Std2, calDescKx823Std3, 0, 10, 2, 6, 1, 2, false, true,
                     true, true, true, 1000, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(5, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 8, 2, 8, 1, 2, false, true,
                     false, false, true, 601, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(6, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 7, 3, 6, 1, 2, false, true,
                     true, true, true, 1000, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(7, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 8, 2, 8, 1, 2, false, true,
                     false, false, false, 601, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(8, calDescKx823Rel1, calDescKx823Rel2, calDescKx823Rel3, 3, 8, 2, 9, 1, 2, true, false,
                     true, false, false, 300, calDescKx823A, calDescKx823SizeA, 130000, 20000),
    TRcCalDescKX823A(9, calDescKx823Rel1, calDescKx823Rel2, calDescKx823Rel3, 3, 8, 2, 9, 1, 2, true, false,
                     true, false, false, 300, calDescKx823B, calDescKx823SizeB, 130000, 10000),
    TRcCalDescKX823A(10, calDescKx823Old1, calDescKx823Std2, calDescKx823Std3, 0, 5, 1, 6, 1, 2, false, true,
                     true, true, true, 1000, calDescKx823A, calDescKx823SizeA, 130000, 10000),
    TRcCalDescKX823A(11, calDescKx823Std1, calDescKx823Std2, calDescKx823Std3, 0, 9, 2, 8, 1, 2, false, true,
                     false, false, true, 601, calDescKx823A, calDescKx823SizeA, 130000, 10000),
};

} // namespace

TRcCalDescKX823A::TRcCalDescKX823A() = default;

TRcCalDescKX823A::TRcCalDescKX823A(CalType calType, const Group& group1, const Group& group2,
                                   const Group& group3, TRcCalibratorIBias::CalConstants ibias,
                                   TRcCalibratorTDC::CalConstants tdc, TdcResynchConstants tdcResynch,
                                   TRcCalibratorDelay::CalConstants delay,
                                   TRcCalibratorTrigger::CalConstants internalTrigger,
                                   TRcCalibratorTrigger::CalConstants externalTrigger, bool skipDelay,
                                   bool hideZkbusSampEffErrors, bool skipSampEffCal, bool hasOldTriggers,
                                   bool hideAllFailures, int32_t defaultSettlingTime,
                                   const double* frequencyTable, int32_t frequencyCount, int32_t nbrPoints,
                                   int32_t nbrPointsImp0)
    : TRcCalDescGroups(group1, group2, group3, frequencyTable, frequencyCount, nbrPoints, nbrPointsImp0),
      m_calType(calType), m_ibias(ibias), m_tdc(tdc), m_tdcResynch(tdcResynch), m_delay(delay),
      m_internalTrigger(internalTrigger), m_externalTrigger(externalTrigger), m_skipDelay(skipDelay),
      m_hideZkbusSampEffErrors(hideZkbusSampEffErrors), m_skipSampEffCal(skipSampEffCal),
      m_hasOldTriggers(hasOldTriggers), m_hideAllFailures(hideAllFailures),
      m_defaultSettlingTime(defaultSettlingTime)
{}

TRcCalDescKX823A::TRcCalDescKX823A(const CalType& calType) : TRcCalDescKX823A(GetCalDesc(calType)) {}

TRcCalDescKX823A::TRcCalDescKX823A(const TRcCalDescKX823A& other) : TRcCalDescGroups()
{
    *this = other;
}

TRcCalDescKX823A& TRcCalDescKX823A::operator=(const TRcCalDescKX823A& other)
{
    AssignGroups(other);
    m_calType = other.m_calType;
    m_ibias = other.m_ibias;
    m_tdc = other.m_tdc;
    m_tdcResynch = other.m_tdcResynch;
    m_delay = other.m_delay;
    m_internalTrigger = other.m_internalTrigger;
    m_externalTrigger = other.m_externalTrigger;
    m_skipDelay = other.m_skipDelay;
    m_hideZkbusSampEffErrors = other.m_hideZkbusSampEffErrors;
    m_skipSampEffCal = other.m_skipSampEffCal;
    m_hasOldTriggers = other.m_hasOldTriggers;
    m_hideAllFailures = other.m_hideAllFailures;
    m_defaultSettlingTime = other.m_defaultSettlingTime;
    return *this;
}

TRcCalDescKX823A::~TRcCalDescKX823A() = default;

const TRcCalDescKX823A& TRcCalDescKX823A::GetCalDesc(CalType calType)
{
    return calDescKx823Types[static_cast<size_t>(std::clamp(calType, 0, NbrCalTypes - 1))];
}

double TRcCalDescKX823A::GetCalTimeEstimateFactor() const
{
    return 1.0;
}

TRcCalibratorIBias::CalConstants TRcCalDescKX823A::GetIbias() const
{
    return m_ibias;
}

void TRcCalDescKX823A::GetTDCFrequencies(std::set<double>& frequencies) const
{
    frequencies.insert(calDescKx823TdcFrequency);
}

TRcCalibratorDelay::CalConstants TRcCalDescKX823A::GetDelay() const
{
    return m_delay;
}

TRcCalibratorTrigger::CalConstants TRcCalDescKX823A::GetInternalTrigger() const
{
    return m_internalTrigger;
}

TRcCalibratorTrigger::CalConstants TRcCalDescKX823A::GetExternalTrigger() const
{
    return m_externalTrigger;
}

int32_t TRcCalDescKX823A::GetDefaultSettlingTime() const
{
    return m_defaultSettlingTime;
}

bool TRcCalDescKX823A::GetSkipDelay() const
{
    return m_skipDelay;
}

bool TRcCalDescKX823A::GetSkipSampEffCal() const
{
    return m_skipSampEffCal;
}

bool TRcCalDescKX823A::GetHasOldTriggers() const
{
    return m_hasOldTriggers;
}

double TRcCalDescKX823A::GetAdcFreqForSampEffCal() const
{
    return calDescKx823SampEffFrequency;
}
