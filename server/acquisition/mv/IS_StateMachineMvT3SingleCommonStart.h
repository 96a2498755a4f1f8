#pragma once

#include "IS_D1ReadoutDescriptor.h"
#include "IS_StateMachineBase.h"
#include "MvDrvT3.h"

#include <memory>
#include <vector>

class IS_DataArray;

// The live machine of a time-to-digital converter in common start: one
// start common to all channels, one value per channel and acquisition. Each
// acquisition's values of all channels come in one read; every channel's
// value is published as a one-value block of its data array, again and
// again in normal mode. Also the finder blink, calibration and temperature.
class IS_StateMachineMvT3SingleCommonStart : public IS_StateMachineBase
{
public:
    // The read request's data type of 64-bit real times.
    static constexpr int32_t RealDataType = 3;
    // Starts the worker; throws Z_FatalException "Instrument State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvT3SingleCommonStart(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvT3SingleCommonStart() override;

    bool IsBusy() const override;
    // Mode 1 single, 2 and 3 normal; another mode is refused.
    QString Run(int32_t mode) override;
    int32_t Step() override;
    int32_t ReadAcquisitionStatus() override;
    // The driver library's message of the status, else the machine's own
    // table.
    void HandleError(int32_t status) override;

    // The values a read fills: the channels' first, four times as many for
    // a JR598.
    int32_t ValueCount() const { return static_cast<int32_t>(m_values.size()); }
    const MvT3ReadParameters& ReadParameters() const { return m_readParameters; }

private:
    int32_t IdleStep();
    int32_t ReadingTemperatureStep();
    int32_t AcquisitionCompleteStep();
    int32_t Acquire();
    int32_t EnterAcquisitionStarted();
    int32_t WaitForEndOfAcquisition();
    void EndOfAcquisition();
    // Reads and publishes one block; blockWritten false when no block was
    // free (the acquisition stays unread).
    int32_t ReadValues(bool& blockWritten);
    int32_t PublishValues(int32_t block);
    int32_t StopAcquisition();
    // The driver's stop, "already stopped" taken as done; reported. None
    // once an Unlock left this machine and a shot holds the converter
    // locked.
    int32_t StopDriver();
    // True when an Unlock made another machine the active one and a shot
    // armed since holds the converter locked. The caller holds the
    // instrument mutex, which the shot arms under.
    bool LeftToAShot() const;
    int32_t PrepareValues();

    std::vector<double> m_values;
    MvT3ReadParameters m_readParameters = {};
    std::vector<std::shared_ptr<IS_DataArray>> m_dataArrays;
    std::vector<IS_D1ReadoutDescriptor> m_channelHeaders;
};
