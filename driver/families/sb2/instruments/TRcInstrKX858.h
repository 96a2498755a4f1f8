#pragma once

#include "TRcCalChannelAttributes.h"
#include "TRcInstr.h"
#include "TRcInstrSetupTrio.h"

#include <cstdint>
#include <memory>

class TRcCalibratorTDCFenS863;
class TRcDesc;
class UTlIniFile;

// The digitizer instrument of the KX858 family: one master and its slaves
// on the second synchronisation bus. It chooses and owns the family's board
// configuration, the standard and the SAR acquisition engines and the
// setups (main, calibration, and an auxiliary one for a master with a
// frequency counter), hands every board its sync-bus-2 configuration,
// publishes the calibration attributes of every channel and writes the
// look-up tables of the acquisition-memory controllers on request.
class TRcInstrKX858 : public TRcInstr
{
public:
    // The acquisition mode flags that select the SAR engine.
    static constexpr int32_t SarModeFlags = 10;

    explicit TRcInstrKX858(const DDrInstrId& identifier);
    ~TRcInstrKX858() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    // A digitizing master whose timebase has no board configuration is
    // refused before engines and setups are made.
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Clean_Child() override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override { return m_boardConf.get(); }
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;

    // Refused while an acquisition runs and on a master of another bus.
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count, const int32_t* data);

    // The board configuration of a descriptor's timebase; null for
    // timebases 0 and 7.
    static std::unique_ptr<TRcBoardConfA> new_TRcBoardConf(const TRcDesc& desc, const UTlIniFile& ini,
                                                           const TRcCalibratorTDCFenS863* calTdc,
                                                           UTlAttrList& list);
    // The same for the sync-bus-2 base's detection (owned by the caller).
    static TRcBoardConfA* MakeDetectionBoardConf(const TRcDesc& desc, const UTlIniFile& ini,
                                                 UTlAttrList& list);

    // The look-up-table entries of the C interface.
    static bool IsInstrKX858(const DDrInstr& instrument);
    static DDrStatus WriteLookUpTableOf(DDrInstr& instrument, int32_t adc, double value, int32_t target,
                                        int32_t count, int32_t* table);

private:
    std::unique_ptr<TRcBoardConfA> m_boardConf;
    std::unique_ptr<TRcInstrAcq> m_engine;
    std::unique_ptr<TRcInstrAcq> m_sarEngine;
    TRcInstrSetupTrio m_setups;
    TRcCalChannelAttributes m_calAttributes;
};
