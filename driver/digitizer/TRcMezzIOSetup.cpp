#include "TRcMezzIOSetup.h"

#include "DDrStatus.h"
#include "TRcDescBoardA.h"
#include "UTlAttrList.h"

#include <cmath>

namespace {

using MezzConsistency = UTlAttrA::Consistency;

constexpr uint32_t MezzModuleShift = 24;
constexpr int32_t MezzIOTypeWithConverters = 1;
constexpr int32_t MezzAcqSize = 8192;
constexpr int32_t MezzConverterBits = 12;
constexpr int32_t MezzMaxPeriod = 255;
constexpr double MezzDefaultDdsFreq = 1e7;
constexpr double MezzFirstDdsMaximum = 7.5e7;
constexpr double MezzMinDdsFreq = 100.0;
constexpr double MezzFast = 1.25e8;
constexpr double MezzHalfFast = 6.25e7;
constexpr double MezzSynchronousDac = 8.4e7;
constexpr double MezzSynchronousAdc = 2.1e7;
constexpr double MezzForcedAdc = 3.125e7;

const char* const MezzAcqModeNames[TRcMezzIOSetup::NbrAcqModes] = {"Disable", "Normal"};
const char* const MezzClockNames[TRcMezzIOSetup::NbrClocks] = {"Synchronous", "Forced", "Forcedx2"};
const char* const MezzGenModeNames[TRcMezzIOSetup::NbrGenModes] = {
    "Disable", "SinusDDS", "SquarePos", "SquareBipolar", "Ramp", "UserFIFO", "FixedVal"};

int32_t MezzNumber(const DDrBoardId& boardId)
{
    return static_cast<int32_t>(boardId.GetValue() << MezzModuleShift);
}

} // namespace

TRcMezzIOSetup::TRcMezzIOSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc,
                               const DDrBoardId& boardId, const UTlSetupBase::Visibility& visibility)
    : m_boardDesc(boardDesc), m_attrList(attrList),
      m_acqMode("m_acqMode", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOAcqMode"),
      m_clock("m_clock", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
              MezzNumber(boardId), "mezzIOClock"),
      m_genMode("m_genMode", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOGenMode"),
      m_acqSize("m_acqSize", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOAcqSize"),
      m_adcBits("m_adcBits", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOAcqBits"),
      m_adcNbr("m_adcNbr", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
               MezzNumber(boardId), "mezzIONbrAdc"),
      m_dacBits("m_dacBits", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOGenBits"),
      m_dacNbr("m_dacNbr", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
               MezzNumber(boardId), "mezzIONbrDac"),
      m_freqDacAux("m_freqDacAux", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                   MezzNumber(boardId), "mezzIOFreqDacAux"),
      m_freqAdcAux("m_freqDacAux", MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                   MezzNumber(boardId), "mezzIOFreqAdcAux"),
      m_dacFreq("m_dacFreq", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                MezzNumber(boardId), "mezzIOGenSinusDDSFreq"),
      m_dacVal("m_dacVal", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
               MezzNumber(boardId), "mezzIOGenFixedVal"),
      m_dacPeriod("m_dacPeriod", MvAttrAccessReadWrite, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                  MezzNumber(boardId), "mezzIOGenPeriod")
{
    m_acqModeAvailable.fill(true);
    m_clockAvailable = {true, false, false};
    m_genModeAvailable.fill(true);
    m_acqMode.Init(0, NbrAcqModes, false, MezzAcqModeNames, m_acqModeAvailable.data(), nullptr);
    m_clock.Init(0, NbrClocks, false, MezzClockNames, m_clockAvailable.data(), nullptr);
    m_genMode.Init(0, NbrGenModes, false, MezzGenModeNames, m_genModeAvailable.data(), nullptr);
    m_acqSize.Set(0, MezzConsistency::SetOnly);
    m_adcBits.Set(MezzConverterBits, MezzConsistency::SetOnly);
    m_adcNbr.Set(0, MezzConsistency::SetOnly);
    m_dacBits.Set(MezzConverterBits, MezzConsistency::SetOnly);
    m_dacNbr.Set(0, MezzConsistency::SetOnly);
    m_freqDacAux.Set(MezzFast, MezzConsistency::SetOnly);
    m_freqAdcAux.Set(0.0, MezzConsistency::SetOnly);
    // The fixed value spans the codes of the converter's bits, +2^g / 2
    // included as published.
    const auto halfCodes = static_cast<int32_t>(std::lround(std::pow(2.0, m_dacBits.Get()))) / 2;
    m_dacVal.Init(0, -halfCodes, halfCodes, 1);
    m_dacPeriod.Init(0, 0, MezzMaxPeriod, 1);
    m_dacFreq.Init(MezzDefaultDdsFreq, 1.0, MezzFirstDdsMaximum);
    if (boardDesc.GetMezzIOType() != MezzIOTypeWithConverters) {
        return;
    }
    m_acqSize.Set(MezzAcqSize, MezzConsistency::SetOnly);
    const bool jdq7 = boardDesc.GetHasJDQ7();
    m_adcNbr.Set(jdq7 ? 2 : 1, MezzConsistency::SetOnly);
    m_dacNbr.Set(jdq7 ? 0 : 1, MezzConsistency::SetOnly);
    if (visibility.GetLevel() == UTlSetupBase::Visibility::Publish) {
        // All or nothing: no destructor runs for a setup whose construction threw.
        m_attrList.AddAttributes(Attributes());
    }
}

TRcMezzIOSetup::~TRcMezzIOSetup()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_attrList.RemoveAttribute(attribute);
    }
}

std::array<UTlAttrA*, TRcMezzIOSetup::NbrAttributes> TRcMezzIOSetup::Attributes()
{
    return {&m_acqMode, &m_clock,      &m_genMode,    &m_acqSize, &m_adcBits, &m_adcNbr,   &m_dacBits,
            &m_dacNbr,  &m_freqDacAux, &m_freqAdcAux, &m_dacFreq, &m_dacVal,  &m_dacPeriod};
}

DDrStatus TRcMezzIOSetup::Update(bool mezzClocks, bool* changed)
{
    const int32_t clock = m_clock.Get();
    const int32_t genMode = m_genMode.Get();
    const double dacFreq = m_dacFreq.Get();
    const int32_t dacVal = m_dacVal.Get();
    const int32_t dacPeriod = m_dacPeriod.Get();

    DDrStatus status = m_acqMode.Update();
    status.KeepWorse(m_genMode.Update());
    m_clockAvailable[0] = !mezzClocks;
    m_clockAvailable[1] = mezzClocks;
    if (m_boardDesc.IsPureGenerator()) {
        m_clockAvailable[ClockForcedx2] = mezzClocks;
    }
    m_clock.SetAvailable(m_clockAvailable.data(), nullptr, true);
    m_clock.Update();

    if (m_boardDesc.IsPureDigitizer() || m_boardDesc.IsProcessor() || m_boardDesc.IsRepeater()) {
        m_freqDacAux.Set(MezzFast, MezzConsistency::SetOnly);
        m_freqAdcAux.Set(m_boardDesc.GetHasJDQ7() ? MezzFast : MezzHalfFast, MezzConsistency::SetOnly);
    } else {
        static constexpr std::array<std::array<double, 2>, NbrClocks> MezzFrequencies = {
            {{MezzSynchronousDac, MezzSynchronousAdc}, {MezzFast, MezzForcedAdc}, {MezzFast, MezzHalfFast}}};
        const auto& frequencies = MezzFrequencies[static_cast<size_t>(m_clock.Get())];
        m_freqDacAux.Set(frequencies[0], MezzConsistency::SetOnly);
        m_freqAdcAux.Set(frequencies[1], MezzConsistency::SetOnly);
    }
    m_dacFreq.SetLimits(MezzMinDdsFreq, 0.5 * m_freqDacAux.Get());
    status.KeepWorse(m_dacFreq.Update());
    status.KeepWorse(m_dacVal.Update());
    status.KeepWorse(m_dacPeriod.Update());
    if (changed != nullptr) {
        *changed = m_clock.Get() != clock || m_genMode.Get() != genMode || m_dacFreq.Get() != dacFreq ||
                   m_dacVal.Get() != dacVal || m_dacPeriod.Get() != dacPeriod;
    }
    return status;
}

void TRcMezzIOSetup::BackAnnotate()
{
    m_acqMode.BackAnnotate();
    m_genMode.BackAnnotate();
    m_clock.BackAnnotate();
    m_dacFreq.BackAnnotate();
    m_dacVal.BackAnnotate();
    m_dacPeriod.BackAnnotate();
}

void TRcMezzIOSetup::SaveSetup()
{
    m_acqMode.SaveParam();
    m_genMode.SaveParam();
    m_clock.SaveParam();
    m_dacFreq.SaveParam();
    m_dacVal.SaveParam();
    m_dacPeriod.SaveParam();
}

// The copied enumerations would go on reading the other setup's
// availability, which may go first: they take copies of it as their own.
TRcMezzIOSetup& TRcMezzIOSetup::Copy(const TRcMezzIOSetup& other)
{
    m_acqModeAvailable = other.m_acqModeAvailable;
    m_clockAvailable = other.m_clockAvailable;
    m_genModeAvailable = other.m_genModeAvailable;
    m_acqMode.CopyCoherent(other.m_acqMode);
    m_genMode.CopyCoherent(other.m_genMode);
    m_clock.CopyCoherent(other.m_clock);
    m_acqMode.SetAvailable(m_acqModeAvailable.data());
    m_genMode.SetAvailable(m_genModeAvailable.data());
    m_clock.SetAvailable(m_clockAvailable.data());
    m_dacFreq.CopyCoherent(other.m_dacFreq);
    m_dacVal.CopyCoherent(other.m_dacVal);
    m_dacPeriod.CopyCoherent(other.m_dacPeriod);
    return *this;
}
