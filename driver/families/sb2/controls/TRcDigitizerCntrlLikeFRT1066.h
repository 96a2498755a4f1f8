#pragma once

#include "TRcDigitizerCntrlA.h"

#include <cstdint>
#include <memory>

class TRcTOR866;
class UTlAttrList;
class UTlIniFile;

// The digitizer control of one digitizer channel of an FRT1066 or FRT9566
// board. The channels split into two halves; the control at the start of
// each half leads it: it owns the half's TOR866 controller and configures
// and locks for the whole half, while the others only share the leader's
// controller for readout and status.
class TRcDigitizerCntrlLikeFRT1066 : public TRcDigitizerCntrlA
{
public:
    // The board gives its attribute list; the last control is not used.
    TRcDigitizerCntrlLikeFRT1066(UTlAttrList& attrList, const UTlIniFile& ini, const TRcDesc& desc,
                                 const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl, HW_Control* control,
                                 int32_t index, TRcDigitizerCntrlA* other);
    ~TRcDigitizerCntrlLikeFRT1066() override;

    // Channels per half: half the board's digitizer channels, at least 1.
    int32_t GetHalfSize() const;
    bool IsLeading() const;
    TRcTOR866* GetTor() const { return m_tor; }
    // The board gives each non-leading control the controller of the
    // control made before it.
    void SetMac(TRcTOR866* tor);

    void AddToLoadLists(HW_Control* control) override;
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
    // The controller's new-setup coding on a leading control; its status is
    // not reported.
    DDrSettlingTime ConfigureForNewSetup(const TRcChannelSetup& channel, const TRcLUVSetup& luv,
                                         const TRcTbSetup& tb, const TRcBoardConfA& conf,
                                         const TRcCalibratorA* calibrator, const TRcZkbusSetup& zkbus,
                                         const TRcTriggerSetup& trigger, const TRcAcqSetup& acq,
                                         const TRcBoardDelay& delay) override;
    int32_t ConfigureForReset(const TRcBaseCntrl::ResetType& type) override;
    DDrSettlingTime ConfigureForInit(HW_ListExec& list) override;
    int32_t ConfigureForSetupReload() override;
    void ForcedTriggerSet() override;
    DDrStatus ReadDescStd(int32_t segment, bool absolute, const TRcInstrStateMachine& stateMachine,
                          int32_t flags, int64_t* horPos, double* fraction, int32_t* timeStampLo,
                          int32_t* timeStampHi) override;
    int32_t GetDataSourcePattern() override;
    int32_t GetFormattedPortAddress() override;
    int32_t GetTORCtrl(int32_t index) override;
    DDrStatus ReadDescSeq(DDrDevice* device, int32_t count, bool absolute,
                          const TRcInstrStateMachine& stateMachine, int32_t flags, int64_t* horPos,
                          double* fraction, int32_t* timeStampLo, int32_t* timeStampHi) override;
    DDrStatus GoToNextBank() override;
    DDrStatus InternalDeviceIO(const DDrLogicDevId& device, int32_t registerId, uint32_t count, int32_t* data,
                               int32_t readWrite, int32_t modifier) override;
    int32_t NbrBytesInSegmentImage(int32_t segments) const override;
    int32_t PrepareForDataReadout(const TRcBoardReadOptions& options, uint32_t firstSegment,
                                  int64_t firstSample, MvReadType readType, MvReadDataMode readMode) override;
    // The controller's read pointers of the last preparation, which the
    // control's default success would hide from the readout.
    DDrStatus GetReadoutStatus() const override;
    int32_t EndDataReadout() override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override;
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    DDrStatus ResetTimeStamps() override;
    void SetDMA64Bits(bool enable, bool first, bool second) override;
    void SetAcqStopBit() override;
    DDrStatus WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t index) override;

private:
    // Operations that only a control holding a controller can forward.
    bool HasTor() const { return m_tor != nullptr; }

    bool m_leading;
    std::unique_ptr<TRcTOR866> m_owned;
    TRcTOR866* m_tor = nullptr;
};
