#pragma once

#include "TRcCal.h"
#include "TRcCalResyncMap.h"
#include "TRcCalibratorTDC.h"
#include "TRcTimebaseCntrlA.h"

#include <cstdint>
#include <memory>

class DDrPartList;
class TRcCalDescKX823A;
class TRcCalPartList;
class TRcCalTimers;
class TRcDesc;
class UTlAttrList;

// The timebase of the KX823-family boards: on top of the main control block
// it codes the external clock threshold, the sync-bus clock delay and the
// two configuration words of the FEN363 clock and trigger chip, and asks
// the settling their changes need. It is also the calibratable part of the
// board's TDC, whose calibrator and trigger-resynchronisation map it holds.
class TRcTimebaseCntrlStd : public TRcTimebaseCntrlA, public TRcCal
{
public:
    static constexpr int32_t ExtClockLevelAddress = 0xA14;
    static constexpr int32_t ExtClockLevelAltAddress = 0xA38;
    static constexpr int32_t ZkbusClockDelayAddress = 0xA90;
    static constexpr int32_t Fen363RegisterAAddress = 0xA40;
    static constexpr int32_t Fen363RegisterBAddress = 0xA44;
    // The requirement a new setup reports: a full load.
    static constexpr RequiredOperation RequiresFullLoad = 1;

    // Registers the control and then its resync map in the calibration part
    // list; isMaster publishes the map's inversion attribute.
    TRcTimebaseCntrlStd(UTlAttrList& attrList, DDrPartList& parts, TRcCalPartList& calParts,
                        TRcCalTimers& timers, const TRcCalDescKX823A& calDesc, const TRcDesc& desc,
                        HW_Control* control, const UTlIniFile& ini, bool isMaster);
    ~TRcTimebaseCntrlStd() override;

    void AddToLoadLists(HW_Control* control) override;
    // Sets the requested words only, whatever list is given; the board's
    // lists load them.
    DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const TRcBoardConfA& conf, const TRcCalibratorA* calibrator,
                                         RequiredOperation* required) override;
    // Inverts the trigger slope of the loaded chip word and puts it back at
    // once; the device's status of the two writes.
    DDrStatus ForceTriggerHWLike(const HWTrigType& type) override;
    double GetBaseTrigDelayOnZKBus() override;
    // The last requested word of chip register A (0) or B (1); 0 otherwise.
    int32_t GetFENCtrl(int32_t index) override;
    double GetTDCTimePerBin(double rate) const;

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override;
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override;
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override;
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override;

    TRcCalibratorTDC& GetCalTDC() { return m_calTdc; }
    TRcCalResyncMap& GetCalResync() { return m_resyncMap; }

private:
    uint32_t CodeThreshold(const TRcInstrSetup& setup) const;
    uint32_t CodeZkbusDelay(const TRcInstrSetup& setup) const;
    uint32_t CodeRegisterA(const TRcInstrSetup& setup, const TRcBoardConfA& conf);
    uint32_t CodeRegisterB(const TRcInstrSetup& setup, const TRcBoardConfA& conf) const;
    bool ResyncInverts(const TRcInstrSetup& setup, const TRcBoardConfA& conf);

    TRcCalibratorTDC m_calTdc;
    TRcCalResyncMap m_resyncMap;
    const TRcDesc& m_desc;
    bool m_controlIOVariant;
    std::unique_ptr<HW_Reg32BitWO> m_extClockLevel;
    std::unique_ptr<HW_Reg32BitWO> m_zkbusClockDelay;
    std::unique_ptr<HW_Reg32BitWO> m_fen363A;
    std::unique_ptr<HW_Reg32BitWO> m_fen363B;
};
