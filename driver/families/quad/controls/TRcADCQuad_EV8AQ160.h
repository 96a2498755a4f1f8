#pragma once

#include "MvCalParam.h"
#include "MvPath.h"
#include "TRcCalDelayMap.h"
#include "TRcPart.h"

#include <array>
#include <cstdint>
#include <list>
#include <memory>

class HW_Control;
class HW_RegisterA;
class TRcADCQuad_EV8AQ160ConfigA;
class TRcCalAdcMap;
class TRcCalDescA;
class TRcCalPartList;
class TRcCalTimers;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcDescBoardA;
class UTlAttrList;
struct TRcChanConf;

// The e2v EV8AQ160 quad ADC of the Brisa mezzanine: seven chip-wide
// registers and, per ADC core, sixteen registers reached through the
// Channel Select register. A full configuration selects the chip's mode for
// the path and writes each core's external gain, offset and phase from the
// calibrations, then starts the core's calibration control. It switches the
// test signals of the TOR166 port calibrations and owns the ADC's delay map.
class TRcADCQuad_EV8AQ160 : public TRcPart
{
public:
    enum TestSignal : int32_t
    {
        TestSignalNone = 0,
        TestSignalRamp = 1,
        TestSignalFlashing = 2
    };
    enum ChipRegister : int32_t
    {
        ChipId = 0,
        Control,
        Status,
        SoftwareReset,
        Test,
        Sync,
        ChannelSelect,
        NbrChipRegisters
    };
    enum CoreRegister : int32_t
    {
        CalControl = 0,
        CalMailbox,
        CoreStatus,
        Trimmer,
        ExtOffset,
        Offset,
        ExtGain,
        Gain,
        ExtPhase,
        Phase,
        ExtInl1A,
        ExtInl1B,
        ExtInl1C,
        ExtInl2A,
        ExtInl2B,
        ExtInl2C,
        NbrCoreRegisters
    };
    static constexpr int32_t NbrCores = 4;

    // The sixteen registers of one ADC core.
    class ChannelRegs
    {
    public:
        virtual ~ChannelRegs();
        std::array<std::unique_ptr<HW_RegisterA>, NbrCoreRegisters> registers;
    };

    TRcADCQuad_EV8AQ160(UTlAttrList& attrList, TRcCalTimers& timers, const TRcCalDescA& calDesc,
                        const TRcDescBoardA& boardDesc, const char* name, uint32_t base, HW_Control* control,
                        DDrPartList& parts, TRcCalPartList& calParts, int32_t value1, int32_t value2,
                        int32_t value3, const TRcCalAdcMap& adcMap);
    ~TRcADCQuad_EV8AQ160() override;

    DDrStatus Power(HW_ListExec& list, const PowerState& state) override;
    DDrStatus Init(HW_ListExec& list) override;
    DDrStatus Reset(HW_ListExec& list) override;
    DDrStatus DeviceIO(DDrPartIO& request) override;
    DDrStatus GetRegisters(std::list<HW_RegisterA*>& registers) override;
    // A core without gain/offset calibration takes gain 128 and offset 80,
    // and an empty or missing delay entry the delay set's default code;
    // either warns MORVANE_WARN_NOT_CALIBRATED.
    DDrStatus ConfFull(HW_ListExec& list, const TRcInstrSetup& setup, const TRcBoardConfA& conf) override;
    DDrStatus ConfReload(HW_ListExec& list) override;

    void SetConfig(const TRcADCQuad_EV8AQ160ConfigA* config) { m_config = config; }
    void SetTestSignal(HW_ListExec& list, TestSignal signal);

    DDrStatus TestCurrentDelays(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                                double sampInterval, int32_t n, double* out1, double* out2);
    DDrStatus TestDelayCurve(TRcCalibratorMeasuresA& measures, const TRcChanDesc& chanDesc, MvPath path,
                             int32_t relAdc, double sampInterval, int32_t nPoints, double codeStart,
                             double codeEnd, double* codes, double* delays);
    DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, int32_t adc,
                           int32_t* value) const;

    HW_RegisterA& GetChipRegister(ChipRegister reg) const { return *m_chip[static_cast<size_t>(reg)]; }
    HW_RegisterA& GetCoreRegister(int32_t core, CoreRegister reg) const
    {
        return *m_cores[static_cast<size_t>(core)].registers[static_cast<size_t>(reg)];
    }
    TRcCalDelayMap& GetDelayMap() { return m_delayMap; }

private:
    void CommonCtor(const char* name, uint32_t base, HW_Control* control);

    TRcCalDelayMap m_delayMap;
    std::array<std::unique_ptr<HW_RegisterA>, NbrChipRegisters> m_chip;
    std::array<ChannelRegs, NbrCores> m_cores;
    const TRcCalDescA& m_calDesc;
    const TRcCalAdcMap& m_adcMap;
    const TRcADCQuad_EV8AQ160ConfigA* m_config = nullptr;
};
