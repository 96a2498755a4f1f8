#pragma once

#include <cstdint>
#include <memory>

#include "TRcCalChannelAttributes.h"
#include "TRcInstr.h"
#include "TRcInstrSetupTrio.h"

class TRcAveragerChannelSetupBrisa;
class TRcAveragerSetupBrisa;
class TRcBoardConfA;
class TRcDescBoardA;
class TRcInstrAcqBrisa;
class TRcInstrReadBrisa;
class UTlAttrList;
class UTlIniFile;

// The digitizer instrument of the Brisa family: one Brisa module behind one
// instrument handle. It owns the family's board configuration, acquisition
// engine and averaged-data reader, the user and calibration setups, sets
// the averager by keyword, forces triggers in every mode, reads the
// time-to-digital histogram as the logic device "TDC" and publishes the
// last calibration of every channel.
class TRcInstrBrisa : public TRcInstr
{
public:
    explicit TRcInstrBrisa(const DDrInstrId& identifier);
    ~TRcInstrBrisa() override;

    static DDrInstr* Make(const DDrInstrId& identifier, DDrDevice* masterDevice);

    DDrStatus MvDrv_logicDeviceIO(char* device, int32_t registerId, int32_t count, int32_t* values,
                                  int32_t readWrite, int32_t modifier, bool internal) override;
    DDrStatus Clean_Child() override;
    // The reader is made even when the digitizer instrument's creation
    // failed.
    DDrStatus Create_Child(const DDrBoards& boards, DDrBoard* master, const DDrBoard::Visibility& visibility,
                           bool skipChecks) override;
    DDrStatus Init_Child(const DDrInstrOptions& options, bool flag) override;
    DDrStatus MvDrvD1_configAvgConfig(int32_t channel, const char* name, void* value,
                                      DDrAvgValueType type) override;
    DDrStatus MvDrvD1_forceTrigEx(int32_t type, int32_t modifier, int32_t flags) override;
    DDrStatus MvDrvD1_getAvgConfig(int32_t channel, const char* name, void* value,
                                   DDrAvgValueType type) override;
    int32_t GetZKBusType() const override;
    TRcBoardConfA* GetBoardConf() const override { return m_boardConf.get(); }
    TRcBoardDelay GetDelayCalibration(const TRcInstrSetup& setup) const override;
    TRcInstrAcq* GetInstrAcqP(const TRcAcqSetup& acq, const UTlVar::Status& view) const override;
    TRcInstrSetup* GetSetupP(const SetupType& type) const override;
    int32_t GetMaxNbrZkbusModules() const override;
    DDrStatus GenerationRunning(bool* running) override;
    // Loads the calibration setup and reads count words of the master's
    // histogram.
    DDrStatus ReadTDCHistogramHardware(int32_t channel, int32_t count, int32_t* histogram) override;
    // Hands the table to a sync-bus-3 master while no acquisition runs; no
    // entry of the C interface reaches it.
    DDrStatus WriteLookUpTable(int32_t adc, double value, int32_t target, int32_t count, const int32_t* data);
    TRcInstrRead* GetInstrReadP(const TRcInstrSetup& setup, const TRcChanDesc& channel,
                                const MvReadDataMode& readMode) const override;

    // Null for a descriptor that is not a Brisa one or whose timebase type
    // is 0; otherwise a new Brisa board configuration, owned by the caller.
    // The sync-bus-3 detection loads its boards with it.
    static TRcBoardConfA* new_TRcBoardConf(const TRcDescBoardA& desc, const UTlIniFile& iniFile,
                                           UTlAttrList& attrList);

private:
    // The setting a name selects on a channel (0 is channel 1).
    struct AvgSetting
    {
        const void* keyword = nullptr;
        TRcAveragerSetupBrisa* module = nullptr;
        TRcAveragerChannelSetupBrisa* channel = nullptr;
    };
    DDrStatus FindAvgSetting(int32_t channel, const char* name, const void* value, DDrAvgValueType type,
                             bool reading, AvgSetting& setting) const;
    DDrStatus ReadTDC(int32_t count, int32_t* values, bool fromCalibration);

    std::unique_ptr<TRcBoardConfA> m_boardConf;
    std::unique_ptr<TRcInstrAcqBrisa> m_engine;
    std::unique_ptr<TRcInstrReadBrisa> m_reader;
    TRcInstrSetupTrio m_setups;
    TRcCalChannelAttributes m_calAttributes;
};
