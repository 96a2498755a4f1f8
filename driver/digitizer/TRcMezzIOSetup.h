#pragma once

#include "DDrBoardId.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrDouble.h"
#include "UTlAttrLong.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>

class DDrStatus;
class TRcDescBoardA;
class UTlAttrList;

// The settings of a module's mezzanine I/O: its acquisition mode, its
// clock, the waveform its converter generates (mode, DDS sine frequency,
// fixed value, period) and read-only facts about its converters and clock
// frequencies, as internal attributes of the module. The mezzanine I/O
// control codes the hardware from the coherent values.
class TRcMezzIOSetup
{
public:
    static constexpr int32_t NbrAcqModes = 2;
    static constexpr int32_t NbrClocks = 3;
    static constexpr int32_t NbrGenModes = 7;
    // The clocks: 0 "Synchronous", 1 "Forced", 2 "Forcedx2".
    static constexpr int32_t ClockForcedx2 = 2;

    TRcMezzIOSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const DDrBoardId& boardId,
                   const UTlSetupBase::Visibility& visibility);
    TRcMezzIOSetup(const TRcMezzIOSetup&) = delete;
    TRcMezzIOSetup& operator=(const TRcMezzIOSetup&) = delete;
    virtual ~TRcMezzIOSetup();

    // mezzClocks: the acquisition mode is "MezzIOClocks". changed tells
    // whether a generation setting moved.
    DDrStatus Update(bool mezzClocks, bool* changed);
    void BackAnnotate();
    void SaveSetup();
    TRcMezzIOSetup& Copy(const TRcMezzIOSetup& other);

    int32_t GetAcqMode() const { return m_acqMode.Get(); }
    int32_t GetClock() const { return m_clock.Get(); }
    int32_t GetGenMode() const { return m_genMode.Get(); }
    double GetDacFreq() const { return m_dacFreq.Get(); }
    int32_t GetDacVal() const { return m_dacVal.Get(); }
    int32_t GetDacPeriod() const { return m_dacPeriod.Get(); }
    int32_t GetAcqSize() const { return m_acqSize.Get(); }
    int32_t GetAdcNbr() const { return m_adcNbr.Get(); }
    int32_t GetDacNbr() const { return m_dacNbr.Get(); }
    double GetFreqDacAux() const { return m_freqDacAux.Get(); }
    double GetFreqAdcAux() const { return m_freqAdcAux.Get(); }

private:
    static constexpr size_t NbrAttributes = 13;

    // In the order they are listed.
    std::array<UTlAttrA*, NbrAttributes> Attributes();

    const TRcDescBoardA& m_boardDesc;
    UTlAttrList& m_attrList;
    UTlAttrCoherentEnum m_acqMode;
    std::array<bool, NbrAcqModes> m_acqModeAvailable{};
    UTlAttrCoherentEnum m_clock;
    std::array<bool, NbrClocks> m_clockAvailable{};
    UTlAttrCoherentEnum m_genMode;
    std::array<bool, NbrGenModes> m_genModeAvailable{};
    UTlAttrLong m_acqSize;
    UTlAttrLong m_adcBits;
    UTlAttrLong m_adcNbr;
    UTlAttrLong m_dacBits;
    UTlAttrLong m_dacNbr;
    UTlAttrDouble m_freqDacAux;
    UTlAttrDouble m_freqAdcAux;
    UTlAttrCoherentDouble m_dacFreq;
    UTlAttrCoherentLong m_dacVal;
    UTlAttrCoherentLong m_dacPeriod;
};
