#pragma once

#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnumLong.h"
#include "UTlAttrCoherentLong.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>

class DDrStatus;
class TRcAcqSetup;
class TRcTbSetup;
class UTlAttrA;
class UTlAttrList;

// The instrument-wide generator setup, every value a coherent attribute that
// clients address by its alias: the output mode ("OutputMode"), the
// reference clock ("RefClockSource") with the external clock's frequency
// ("ExtClockFrequency"), the FPGA generation mode ("FpgaMode"), the
// arbitrary sample rate ("ArbSampleRate") and waveform size
// ("ArbWaveformSize") with the fixed read-only waveform limits. The group
// number and memory size come from the module's descriptor, which the
// builder reads, since the descriptor sits above this level.
class GEnTimebaseSetup : public UTlSetupBase
{
public:
    static constexpr int32_t OutputStandard = 0;
    static constexpr int32_t OutputArbitrary = 1;
    static constexpr int32_t OutputSequence = 2;
    static constexpr int32_t OutputFpga = 501;

    static constexpr int32_t RefClkInternal = 0;
    static constexpr int32_t RefClkExternal = 1;
    static constexpr int32_t RefClkRtsi = 101;
    static constexpr int32_t RefClkExternalClock = 501;
    static constexpr int32_t RefClkStartStopClock = 502;

    static constexpr int32_t FpgaRepeat = 1;
    static constexpr int32_t FpgaVornellDds = 501;
    static constexpr int32_t FpgaVornellDualTone = 502;

    static constexpr int32_t NbrAttributes = 10;

    // Without a list (or when not published) no attribute is registered;
    // without an acquisition setup the repeat mode leaves the digitizer alone.
    explicit GEnTimebaseSetup(UTlAttrList* attrList = nullptr, int32_t genGroup = 1, int32_t genMemory = 0,
                              TRcAcqSetup* acqSetup = nullptr, TRcTbSetup* tbSetup = nullptr,
                              const Visibility& visibility = Visibility::Private);
    GEnTimebaseSetup(const GEnTimebaseSetup&) = delete;
    GEnTimebaseSetup& operator=(const GEnTimebaseSetup&) = delete;
    ~GEnTimebaseSetup() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    // Always success: adaptations are not passed on.
    DDrStatus Update() override;
    // The coherent values of the six read/write settings.
    void Copy(const GEnTimebaseSetup& other);
    // Offers or withdraws the maker's own FPGA modes 501 and 502.
    void ConfigVornellDDS(bool available);

    // Coherent values; each setter sets and updates its attribute.
    int32_t GetOutputMode() const { return m_outputMode.Get(); }
    DDrStatus SetOutputMode(int32_t mode);
    int32_t GetRefClockSource() const { return m_refClockSource.Get(); }
    DDrStatus SetRefClockSource(int32_t source);
    double GetExtClockFrequency() const { return m_extClockFrequency.Get(); }
    DDrStatus SetExtClockFrequency(double frequency);
    int32_t GetFpgaMode() const { return m_fpgaMode.Get(); }
    DDrStatus SetFpgaMode(int32_t mode);
    int32_t GetArbWaveformSize() const { return m_arbWaveformSize.Get(); }
    DDrStatus SetArbWaveformSize(int32_t size);
    int32_t GetGenGroup() const { return m_genGroup; }
    int32_t GetGenMemory() const { return m_genMemory; }

    // The sample clock in Hz: the external clock's frequency when the
    // reference is the external or start/stop clock, else 1 GHz.
    double GetFrequencySamples() const;

    // In table order.
    std::array<UTlAttrA*, NbrAttributes> Attributes();

private:
    template <typename Visit> void ForEachSetting(Visit visit);

    UTlAttrList* m_attrList;
    TRcAcqSetup* m_acqSetup;
    TRcTbSetup* m_tbSetup;
    int32_t m_genGroup;
    int32_t m_genMemory;

    UTlAttrCoherentEnumLong m_outputMode;
    UTlAttrCoherentEnumLong m_refClockSource;
    UTlAttrCoherentDouble m_extClockFrequency;
    UTlAttrCoherentEnumLong m_fpgaMode;
    UTlAttrCoherentDouble m_arbSampleRate;
    UTlAttrCoherentLong m_maxNumWaveforms;
    UTlAttrCoherentLong m_waveformQuantum;
    UTlAttrCoherentLong m_minWaveformSize;
    UTlAttrCoherentLong m_maxWaveformSize;
    UTlAttrCoherentLong m_arbWaveformSize;
};
