#pragma once

#include "DDrSettlingTime.h"
#include "DDrStatus.h"
#include "MvReadTypes.h"
#include "TRcBaseCntrl.h"

#include <cstdint>

class DDrDevice;
class DDrLogicDevId;
class GEnCaliber;
class GEnCommonCntrl;
class HW_Control;
class HW_ListExec;
class TRcAcqSetup;
class TRcBoardConfA;
class TRcBoardDelay;
class TRcBoardReadOptions;
class TRcCalibratorA;
class TRcChanDesc;
class TRcChannelSetup;
class TRcDesc;
class TRcInstrSetup;
class TRcInstrStateMachine;
class TRcLUVSetup;
class TRcTOR866LookUpTable;
class TRcTbSetup;
class TRcTriggerSetup;
class TRcZkbusSetup;

// The digitizer controller of a board: what drives the acquisition-memory
// controller chips of one digitizer. The families give the controllers;
// what a controller does not override answers here: the generator hooks
// and the initialisation do nothing, the memory test and the bank switch
// are not supported.
class TRcDigitizerCntrlA
{
public:
    // The descriptors stay the board's.
    TRcDigitizerCntrlA(const TRcDesc& desc, const TRcChanDesc& chanDesc, int32_t index);
    TRcDigitizerCntrlA(const TRcDigitizerCntrlA&) = delete;
    TRcDigitizerCntrlA& operator=(const TRcDigitizerCntrlA&) = delete;
    virtual ~TRcDigitizerCntrlA();

    virtual void AddToLoadLists(HW_Control* control) = 0;
    virtual DDrStatus AcqLock() = 0;
    virtual DDrStatus AcqUnlock() = 0;
    virtual bool AcqIsLocked() = 0;
    virtual int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                                 const GEnCommonCntrl& common, const GEnCaliber& caliber);
    virtual DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup);
    virtual DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                                 const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                                 const TRcCalibratorA* calibrator, const TRcZkbusSetup& zkbus,
                                                 const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                                                 const TRcBoardDelay& delay) = 0;
    virtual int32_t ConfigureForReset(const TRcBaseCntrl::ResetType& type) = 0;
    virtual DDrSettlingTime ConfigureForInit(HW_ListExec& list);
    virtual int32_t ConfigureForSetupReload() = 0;
    virtual void ForcedTriggerSet() = 0;
    virtual DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                                  int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                                  int32_t* timeStampHi) = 0;
    virtual int32_t GetDataSourcePattern() = 0;
    virtual int32_t GetFormattedPortAddress() = 0;
    virtual int32_t GetTORCtrl(int32_t index) = 0;
    virtual DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                                  const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                                  double* fraction, int32_t* timeStampLo, int32_t* timeStampHi) = 0;
    virtual DDrStatus GoToNextBank();
    virtual DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count,
                                       int32_t* data, int32_t readWrite, int32_t modifier) = 0;
    // Bytes of one segment's raw image; an image past 32 bits counts as the
    // largest size, never as a wrapped one.
    virtual int32_t NbrBytesInSegmentImage(int32_t segments) const = 0;
    virtual int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                          int64_t firstSample, MvReadType readType,
                                          MvReadDataMode readMode) = 0;
    virtual int32_t EndDataReadout();
    // The answer of the requests the last PrepareForDataReadout sent at once:
    // its result is the first point's offset only.
    virtual DDrStatus GetReadoutStatus() const { return DDrStatus(); }
    virtual int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) = 0;
    virtual int32_t ReadTDCValue(int32_t segment) = 0;
    // -1: no such value.
    virtual int32_t ReadSparSvValue(int32_t segment);
    virtual DDrStatus ResetMemory(DDrDevice* device, int32_t depth) = 0;
    virtual DDrStatus ResetTimeStamps();
    virtual DDrStatus SelfCheck();
    virtual void SetDMA64Bits(bool enable, bool first, bool second);
    virtual void SetAcqStopBit() = 0;
    // The output values are left as they were.
    virtual DDrStatus TestDDrMemory(int32_t a, int32_t b, int32_t c, int32_t* d, int32_t* e);
    virtual DDrStatus WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t index);

    int32_t GetIndex() const { return m_index; }
    const TRcChanDesc& GetChanDesc() const { return *m_chanDesc; }
    const TRcDesc& GetDesc() const { return *m_desc; }

private:
    int32_t m_index;
    const TRcChanDesc* m_chanDesc;
    const TRcDesc* m_desc;
};
