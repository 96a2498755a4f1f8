#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvCalParam.h"
#include "MvChannelCodes.h"
#include "TRcChanDesc.h"
#include "TRcDescBoardA.h"
#include "TRcPart.h"

#include <cstdint>

class DDrPartList;
class HW_Control;
class HW_ListExec;
class HW_RegisterA;
class TRcBoardConfA;
class TRcCalPartList;
class TRcCalibratorA;
class TRcInstrSetup;
struct TRcChanConf;

// The trigger controller of a board: it turns the trigger part of the
// instrument setup (source, levels, use of the trigger input, TV lines,
// hold-off) into register values. It keeps the board's trigger type and
// copies of the descriptors of the two trigger inputs; the generator hooks
// do nothing here. A coding given no list only sets the register's
// requested value, which a later load of a named list writes.
class TRcTriggerCntrlA
{
public:
    // The part list, the calibration part list and the identity are the
    // derived controllers' to use.
    TRcTriggerCntrlA(DDrPartList& partList, TRcCalPartList& calPartList, const TRcDescBoardA& boardDesc,
                     const TRcChanDesc& trigIn, const TRcChanDesc& trigIn2, const TRcPart::Id& id);
    TRcTriggerCntrlA(const TRcTriggerCntrlA&) = delete;
    TRcTriggerCntrlA& operator=(const TRcTriggerCntrlA&) = delete;
    virtual ~TRcTriggerCntrlA();

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual DDrSettlingTime ConfigureForNewSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                 const TRcCalibratorA* calibrator,
                                                 const TRcBoardConfA& conf) = 0;
    virtual int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    // -1 for an item the trigger's CPLD does not report, or could not be
    // read.
    virtual int32_t GetCPLDInfo(int32_t item) = 0;
    virtual DDrStatus RetrieveCPLDValues() = 0;
    // Requests a raw level (0 to 255) of a comparator; returns the register
    // that carries it, for the caller to load.
    virtual HW_RegisterA* SetRawTrigLevel(int32_t level, int32_t comparator) = 0;
    virtual DDrStatus TestCalParam(const TRcChanConf& conf, const MvCalParam& param, MvFixedFS fullScale,
                                   MvBandWidthLimit bwLimit, int32_t a, int32_t b, int32_t comparators,
                                   int32_t couplAndImp, int32_t* outLong, double* outDouble) = 0;

    // With a list queues a write, without one sets the requested value.
    void Write(HW_ListExec* list, HW_RegisterA* reg, uint32_t value) const;

    TRcDescBoardA::TrigType GetTrigType() const { return m_trigType; }
    const TRcChanDesc& GetTrigInDesc() const { return m_trigInDesc; }
    const TRcChanDesc& GetTrigIn2Desc() const { return m_trigIn2Desc; }

protected:
    TRcDescBoardA::TrigType m_trigType;
    bool m_loadListsAdded = false;
    TRcChanDesc m_trigInDesc;
    TRcChanDesc m_trigIn2Desc;
};
