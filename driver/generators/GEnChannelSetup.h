#pragma once

#include "DDrChanSetupA.h"
#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentEnumDouble.h"
#include "UTlAttrCoherentLong.h"
#include "UTlAttrLong.h"

#include <array>
#include <cstdint>

class GEnTimebaseSetup;

// The setup of one generator channel, every setting a coherent attribute
// that clients address by its alias: interpolation ("chInterpolated"),
// output enable ("chOutputEnabled"), operation mode ("chOperationMode", 1
// plays one period then zeros), output impedance ("chOutputImpedance"), the
// arbitrary waveform's handle, gain and offset, the standard function
// ("chFuncWaveform" 1 sine, 2 square, 3 triangle, 4 ramp up, 5 ramp down,
// 6 constant; "chFuncAmplitude" and "chFuncDCOffset" in volts,
// "chFuncFrequency" in Hz, "chFuncStartPhase" in degrees,
// "chFuncDutyCycleHigh") and the frequency of the FPGA generation modes
// ("chFpgaFrequency"). The frequency ranges follow the sample clock of the
// timebase setup the instrument links in. The output is fixed: 2 V full
// scale into 50 ohms, no offset range, coupling 3.
class GEnChannelSetup : public DDrChanSetupA
{
public:
    static constexpr int32_t NbrSettings = 14;
    static constexpr MvFixedFS GeneratorFullScale = 24;
    static constexpr int32_t NbrAvailableFullScales = 1;
    static constexpr int32_t FixedCoupling = 3;
    static constexpr int32_t FixedFilter = 0;
    static constexpr int32_t NbrWaveforms = 7;
    // The shortest standard-function period in samples, and the longest.
    static constexpr double MinSamplesPerPeriod = 2.0;
    static constexpr double MaxSamplesPerPeriod = 131072.0;

    // Published (visibility 0) the settings enter the list in the order of
    // SaveSetup, then "chGenDACBits"; hidden ones stay out of it.
    GEnChannelSetup(UTlAttrList& attrList, const TRcChanDesc& chanDesc, const Visibility& visibility);
    ~GEnChannelSetup() override;

    // Needed before the first Update; without one Update keeps the ranges.
    void SetTimebaseSetup(const GEnTimebaseSetup* timebase) { m_timebase = timebase; }
    const GEnTimebaseSetup* GetTimebaseSetup() const { return m_timebase; }

    void BackAnnotate() override;
    void SaveSetup() override;
    // Always success: adaptations are not passed on.
    DDrStatus Update() override;
    // "VFSR" and "VOFFRANGE" requests ("Ch1VFSR #", "Ch1VOFFRANGE 0"): the
    // count of full scales for "#" (a 32-bit integer), else the double full
    // scale or offset range of the n-th full scale, nothing when there is
    // none; any other request is refused.
    DDrStatus GetInfo(const char* request, void* answer) const override;
    using DDrChanSetupA::Copy;
    // The base's copy, then the coherent values of the fourteen settings.
    virtual GEnChannelSetup& Copy(const GEnChannelSetup& other);

    // Sets and updates the five settings; the worst of their statuses.
    DDrStatus SetStandardFunction(int32_t waveform, double amplitude, double offset, double frequency,
                                  double startPhase);
    void GetStdFuncParams(int32_t* waveform, double* amplitude, double* offset, double* frequency,
                          double* startPhase) const;
    // The full-scale code of the n-th available full scale of a decimal
    // text, counted from 0; -1 for a text with "#", -2 for none.
    MvFixedFS ExtractFScaleIndex(const char* text) const;

    int32_t GetCoupling() const { return FixedCoupling; }
    int32_t GetFilter() const { return FixedFilter; }
    int32_t GetFixScale() const { return 0; }
    DDrStatus SetCoupling(int32_t coupling) const;
    DDrStatus SetFilter(int32_t filter) const;
    // Requests half the full scale as gain, without an update.
    DDrStatus SetFullScale(double volts);
    DDrStatus SetOffset(double volts);
    double GetFullScale() const { return 2.0 * m_arbGain.Get(); }
    double GetOffset() const { return m_arbOffset.Get(); }
    // For 50 ohms and 1 megaohm alike.
    static bool IsAvailableFScale(MvFixedFS index);

    int32_t GetUserChanNbr() const { return m_userChanNbr; }
    int32_t GetGenDACBits() const { return m_nbrOfBits.Get(); }

    // Coherent values; each setter sets and updates its attribute.
    bool GetInterpolated() const { return m_interpolated.Get() != 0; }
    bool GetOutputEnabled() const { return m_enabled.Get() != 0; }
    int32_t GetOperationMode() const { return m_opMode.Get(); }
    int32_t GetArbWaveformHandle() const { return m_arbWaveform.Get(); }
    double GetFpgaFrequency() const { return m_fpgaFrequency.Get(); }
    double GetDutyCycleHigh() const { return m_funcDutyCycle.Get(); }
    DDrStatus SetInterpolated(bool interpolated);
    DDrStatus SetOutputEnabled(bool enabled);
    DDrStatus SetOperationMode(int32_t mode);
    DDrStatus SetArbWaveformHandle(int32_t handle);
    DDrStatus SetFpgaFrequency(double frequency);

    // The coherent standard function.
    struct StdFunction
    {
        int32_t waveform = 1;
        double amplitude = 0.4;
        double offset = 0.0;
        double frequency = 100e6;
        double startPhase = 0.0;
    };
    StdFunction GetStdFunction() const;

    // The fourteen settings in the order of SaveSetup, then "chGenDACBits".
    std::array<UTlAttrA*, NbrSettings + 1> Attributes();

private:
    // Calls visit with a member pointer to each setting, in the order of
    // SaveSetup.
    template <typename Visit> static void ForEachSetting(Visit visit);

    UTlAttrList& m_attrList;
    bool m_published;
    int32_t m_userChanNbr;
    const GEnTimebaseSetup* m_timebase = nullptr;
    std::array<bool, NbrWaveforms> m_waveformAvailable{false, true, true, true, true, true, true};

    UTlAttrCoherentEnum m_interpolated;
    UTlAttrCoherentEnum m_enabled;
    UTlAttrCoherentEnum m_opMode;
    UTlAttrCoherentDouble m_fpgaFrequency;
    UTlAttrCoherentLong m_arbWaveform;
    UTlAttrCoherentEnumDouble m_impedance;
    UTlAttrCoherentDouble m_arbGain;
    UTlAttrCoherentDouble m_arbOffset;
    UTlAttrCoherentEnum m_funcWaveform;
    UTlAttrCoherentDouble m_funcAmplitude;
    UTlAttrCoherentDouble m_funcOffset;
    UTlAttrCoherentDouble m_funcFrequency;
    UTlAttrCoherentDouble m_funcStartPhase;
    UTlAttrCoherentDouble m_funcDutyCycle;
    UTlAttrLong m_nbrOfBits;
};
