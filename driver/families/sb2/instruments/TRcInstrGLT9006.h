#pragma once

#include "TRcCalChannelAttributes.h"
#include "TRcInstr.h"
#include "TRcInstrSetupTrio.h"

#include <cstdint>
#include <memory>

class TRcBoardConfGLT9006;

// The digitizer instrument of a GLT9006 module: it owns the family's board
// configuration, the standard acquisition engine and the setups, hands each
// board its sync-bus configuration and publishes the calibration attributes
// of every channel. On hardware only acquisition mode 0 is offered.
class TRcInstrGLT9006 : public TRcInstr
{
public:
    explicit TRcInstrGLT9006(const DDrInstrId& identifier);
    ~TRcInstrGLT9006() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    // A master whose descriptor is not a GLT9006 descriptor makes no
    // configuration: the creation is refused.
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    DDrStatus Clean_Child() override;
    // The module has no averager.
    DDrStatus MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                      DDrAvgValueType type) override;
    DDrStatus MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                   DDrAvgValueType type) override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override;
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus GenerationRunning(bool* running) override;
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;

    // Refused while an acquisition runs and on a master of another bus.
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count, const int32_t* data);

private:
    std::unique_ptr<TRcBoardConfGLT9006> m_boardConf;
    std::unique_ptr<TRcInstrAcq> m_engine;
    TRcInstrSetupTrio m_setups;
    TRcCalChannelAttributes m_calAttributes;
};
