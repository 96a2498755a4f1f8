#pragma once

#include "MvPath.h"
#include "TRcDigitizerCntrlA.h"

#include <array>
#include <memory>

class GEnTOR866Cntrl;
class TRcBoard;
class TRcTOR866;
class UTlIniFile;

// The digitizer control of the KV3966 front ends: one TOR866 controller per
// converter of the channel (at most two) and the generator control of the
// first. On a board of channel combination 11 an odd digitizer owns no
// controller and works through its partner, digitizer 0's control.
class TRcDigitizerCntrlLikeKV3966 : public TRcDigitizerCntrlA
{
public:
    static constexpr int32_t MaxControllers = 2;
    static constexpr int32_t CombinationShared = 11;

    TRcDigitizerCntrlLikeKV3966(TRcBoard* board, const UTlIniFile& ini, const TRcDesc& desc,
                                const TRcChanDesc& chanDesc, TRcBaseCntrl* baseCntrl, HW_Control* control,
                                int32_t index, TRcDigitizerCntrlA* partner);
    ~TRcDigitizerCntrlLikeKV3966() override;

    void AddToLoadLists(HW_Control* control) override;
    // Without a controller of its own the lock answers as an absent first
    // controller would: success, unlocked, writing nothing.
    DDrStatus AcqLock() override;
    DDrStatus AcqUnlock() override;
    bool AcqIsLocked() override;
    int32_t ConfigureForGenStart(HW_ListExec* list, const TRcInstrSetup& setup) override;
    DDrSettlingTime ConfigureForGenSetup(HW_ListExec* list, const TRcInstrSetup& setup,
                                         const GEnCommonCntrl& common, const GEnCaliber& caliber) override;
    DDrSettlingTime ConfigureForGenReload(HW_ListExec* list, const TRcInstrSetup& setup) override;
    int32_t ConfigureForGenCheck(HW_ListExec* list, const TRcInstrSetup& setup) override;
    int32_t ConfigureForGenStop(HW_ListExec* list, const TRcInstrSetup& setup) override;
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
    int32_t EndDataReadout() override;
    DDrStatus GetReadoutStatus() const override;
    int32_t ReadNbrAcquiredSegments(bool force, bool adjustDown) override;
    int32_t ReadTDCValue(int32_t segment) override;
    DDrStatus ResetMemory(DDrDevice* device, int32_t depth) override;
    DDrStatus ResetTimeStamps() override;
    void SetDMA64Bits(bool enable, bool first, bool second) override;
    void SetAcqStopBit() override;
    DDrStatus WriteLookUpTableInTOR(const TRcTOR866LookUpTable& table, int32_t index) override;

    // The first controller; null without one.
    TRcTOR866* GetTor866Nb1() const { return m_tors[0].get(); }
    int32_t GetNbrControllers() const { return m_nbrControllers; }
    MvPath GetCurrentPath() const { return m_currentPath; }

private:
    // The readout on a controller with its memory read format, executed at
    // once; a failed list is kept in the readout's status.
    int32_t Prepare(TRcTOR866& tor, const TRcBoardReadOptions& options, uint32_t firstSegment,
                    int64_t firstSample, MvReadType readType, MvReadDataMode readMode, int32_t format);
    TRcDigitizerCntrlLikeKV3966* Partner() const;

    HW_Control* m_control;
    int32_t m_nbrControllers = -1;
    std::array<std::unique_ptr<TRcTOR866>, MaxControllers> m_tors;
    std::unique_ptr<GEnTOR866Cntrl> m_generator;
    MvPath m_currentPath = -1;
    TRcDigitizerCntrlA* m_partner;
    DDrStatus m_readoutStatus;
};
