#include "TRcCalDescKX858.h"

#include <algorithm>
#include <array>

namespace {

constexpr int32_t calDescKx858SettlingTime = 300;
// After revision A the boards of these delay constants take the next set.
constexpr TRcCalibratorDelay::CalConstants calDescKx858RevADelay = 13;
constexpr TRcCalibratorDelay::CalConstants calDescKx858LaterDelay = 14;

constexpr std::array<double, 4> calDescKx858TableC = {8e9, 4e9, 2e9, 1e9};
constexpr std::array<double, 2> calDescKx858TableD = {2e9, 1e9};
constexpr std::array<double, 1> calDescKx858TableE = {500e6};
constexpr std::array<double, 1> calDescKx858TableF = {1e9};
constexpr std::array<double, 1> calDescKx858Tdc1G = {1e9};
constexpr std::array<double, 1> calDescKx858Tdc500M = {500e6};

constexpr TRcCalDescKX858::Group calDescKx858A1 = {2, 6, 5, 8};
constexpr TRcCalDescKX858::Group calDescKx858A2 = {3, 7, 6, 9};
constexpr TRcCalDescKX858::Group calDescKx858A3 = {4, 8, 7, 10};
constexpr TRcCalDescKX858::Group calDescKx858B1 = {5, 6, 11, 14};
constexpr TRcCalDescKX858::Group calDescKx858B2 = {6, 7, 12, 15};
constexpr TRcCalDescKX858::Group calDescKx858B3 = {7, 8, 13, 16};
constexpr TRcCalDescKX858::Group calDescKx858C1 = {8, 10, 29, 32};
constexpr TRcCalDescKX858::Group calDescKx858C2 = {9, 10, 30, 33};
constexpr TRcCalDescKX858::Group calDescKx858C3 = {10, 10, 31, 34};
constexpr TRcCalDescKX858::Group calDescKx858D1 = {5, 6, 23, 26};
constexpr TRcCalDescKX858::Group calDescKx858D2 = {6, 7, 24, 27};
constexpr TRcCalDescKX858::Group calDescKx858D3 = {7, 8, 25, 28};

constexpr const double* calDescKx858C = calDescKx858TableC.data();
constexpr const double* calDescKx858D = calDescKx858TableD.data();
constexpr const double* calDescKx858E = calDescKx858TableE.data();
constexpr const double* calDescKx858F = calDescKx858TableF.data();
constexpr const double* calDescKx858T1 = calDescKx858Tdc1G.data();
constexpr const double* calDescKx858T5 = calDescKx858Tdc500M.data();
constexpr int32_t calDescKx858SizeC = static_cast<int32_t>(calDescKx858TableC.size());
constexpr int32_t calDescKx858SizeD = static_cast<int32_t>(calDescKx858TableD.size());

// One description per calibration type, built when the library is loaded:
// type, group 1 with its 50 Ohm points, group 2 with the 1 MOhm points,
// group 3, input bias, TDC, delay, internal and external trigger, skip
// delay, skip sampling efficiency, single TDC, second delay, sampling
// efficiency frequency, frequency table, TDC table, time factor.
const std::array<TRcCalDescKX858, TRcCalDescKX858::NbrCalTypes> calDescKx858Types = {
    TRcCalDescKX858(0, calDescKx858A1, 40000, calDescKx858A2, -1, calDescKx858A3, 0, 0, 7, 1, 2, true, true,
                    false, false, 2e9, calDescKx858C, calDescKx858SizeC, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(1, calDescKx858B1, 40000, calDescKx858B2, 256000, calDescKx858B3, 0, 0, 12, 1, 2, false,
                    false, false, true, 2e9, calDescKx858C, calDescKx858SizeC, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(2, calDescKx858C1, 20000, calDescKx858C2, -1, calDescKx858C3, 0, 1, 13, 1, 2, false, true,
                    true, false, 1e9, calDescKx858D, calDescKx858SizeD, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(3, calDescKx858B1, 20000, calDescKx858B2, 20000, calDescKx858B3, 1, 0, 12, 1, 2, false,
                    false, false, true, 2e9, calDescKx858C, calDescKx858SizeC, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(4, calDescKx858B1, 20000, calDescKx858B2, 20000, calDescKx858B3, 2, 0, 12, 1, 2, false,
                    false, false, true, 2e9, calDescKx858C, calDescKx858SizeC, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(5, calDescKx858B1, 40000, calDescKx858B2, -1, calDescKx858B3, 0, 0, 12, 1, 2, true, true,
                    true, true, 500e6, calDescKx858E, 1, calDescKx858T5, 1, 1.25),
    TRcCalDescKX858(6, calDescKx858D1, 40000, calDescKx858D2, -1, calDescKx858D3, 0, 2, 12, 1, 2, false,
                    false, true, true, 2e9, calDescKx858C, calDescKx858SizeC, calDescKx858T1, 1, 1.25),
    TRcCalDescKX858(7, calDescKx858C1, 20000, calDescKx858C2, 20000, calDescKx858C3, 2, 1, 13, 1, 2, false,
                    true, true, false, 1e9, calDescKx858D, calDescKx858SizeD, calDescKx858T1, 1, 0.75),
    TRcCalDescKX858(8, calDescKx858C1, 20000, calDescKx858C2, 20000, calDescKx858C3, 2, 1, 13, 1, 2, false,
                    true, true, false, 1e9, calDescKx858F, 1, calDescKx858T1, 1, 0.75),
    TRcCalDescKX858(9, calDescKx858C1, 20000, calDescKx858C2, -1, calDescKx858C3, 0, 1, 13, 1, 2, false, true,
                    true, false, 1e9, calDescKx858F, 1, calDescKx858T1, 1, 1.25),
};

} // namespace

TRcCalDescKX858::TRcCalDescKX858() = default;

TRcCalDescKX858::TRcCalDescKX858(
    CalType calType, const Group& group1, int32_t nbrPointsImp0, const Group& group2, int32_t nbrPoints,
    const Group& group3, TRcCalibratorIBias::CalConstants ibias, TRcCalibratorTDCFenS863::CalConstants tdc,
    TRcCalibratorDelay::CalConstants delay, TRcCalibratorTrigger::CalConstants internalTrigger,
    TRcCalibratorTrigger::CalConstants externalTrigger, bool skipDelay, bool skipSampEffCal, bool singleTdc,
    bool secondDelay, double sampEffFrequency, const double* frequencyTable, int32_t frequencyCount,
    const double* tdcTable, int32_t tdcCount, double timeFactor)
    : TRcCalDescGroups(group1, group2, group3, frequencyTable, frequencyCount, nbrPoints, nbrPointsImp0),
      m_isTable(1), m_calType(calType), m_ibias(ibias), m_tdc(tdc), m_delay(delay),
      m_internalTrigger(internalTrigger), m_externalTrigger(externalTrigger), m_skipDelay(skipDelay),
      m_skipSampEffCal(skipSampEffCal), m_singleTdc(singleTdc), m_secondDelay(secondDelay),
      m_sampEffFrequency(sampEffFrequency), m_tdcTable(tdcTable),
      m_tdcCount(tdcTable != nullptr ? std::max(tdcCount, 0) : 0), m_timeFactor(timeFactor)
{}

TRcCalDescKX858::TRcCalDescKX858(const CalType& calType, Revision revision)
    : TRcCalDescKX858(GetCalDesc(calType))
{
    m_revision = revision;
    if (m_delay == calDescKx858RevADelay && revision > 0)
        m_delay = calDescKx858LaterDelay;
}

TRcCalDescKX858::TRcCalDescKX858(const TRcCalDescKX858& other) : TRcCalDescGroups()
{
    *this = other;
}

TRcCalDescKX858& TRcCalDescKX858::operator=(const TRcCalDescKX858& other)
{
    AssignGroups(other);
    m_isTable = other.m_isTable;
    m_revision = other.m_revision;
    m_calType = other.m_calType;
    m_ibias = other.m_ibias;
    m_tdc = other.m_tdc;
    m_delay = other.m_delay;
    m_internalTrigger = other.m_internalTrigger;
    m_externalTrigger = other.m_externalTrigger;
    m_skipDelay = other.m_skipDelay;
    m_skipSampEffCal = other.m_skipSampEffCal;
    m_singleTdc = other.m_singleTdc;
    m_secondDelay = other.m_secondDelay;
    m_sampEffFrequency = other.m_sampEffFrequency;
    m_tdcTable = other.m_tdcTable;
    m_tdcCount = other.m_tdcCount;
    m_timeFactor = other.m_timeFactor;
    return *this;
}

TRcCalDescKX858::~TRcCalDescKX858() = default;

const TRcCalDescKX858& TRcCalDescKX858::GetCalDesc(CalType calType)
{
    return calDescKx858Types[static_cast<size_t>(std::clamp(calType, 0, NbrCalTypes - 1))];
}

void TRcCalDescKX858::GetTDCFrequencies(std::set<double>& frequencies) const
{
    frequencies.insert(m_tdcTable, m_tdcTable + m_tdcCount);
}

int32_t TRcCalDescKX858::GetDefaultSettlingTime() const
{
    return calDescKx858SettlingTime;
}

void TRcCalDescKX858::DisableSamplEffCal()
{
    m_skipSampEffCal = true;
    m_secondDelay = false;
}
