#pragma once

#include "IS_D1ReadoutDescriptor.h"
#include "IS_StateMachineSingleShotBase.h"
#include "MVP_TimeDataRecord.h"
#include "MvDrvT3.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

class IS_DataArray;

// The single-shot machine of a time-to-digital converter on the driver
// library: one locked acquisition of "tcStartCount" starts, whose times of
// every channel come in one read and are written as one run record into
// the local file, read a second time into the destination file, and
// compared. Each read also publishes the first start's value of every
// channel through the pool. A hardware time-out waits for Continue or a
// stop; a read mode resumes a shot after a restart.
class IS_StateMachineMvT3SingleShot : public IS_StateMachineSingleShotBase
{
public:
    // The read request's data type of 64-bit real times.
    static constexpr int32_t RealDataType = 3;
    // Bytes added per channel to the expected size of both files.
    static constexpr int64_t FileOverheadBytes = 15000;

    // Starts the worker; throws Z_FatalException "SingleShot State Machine start failed" with the code
    // when it does not start.
    explicit IS_StateMachineMvT3SingleShot(IS_InstrumentBase& instrument);
    ~IS_StateMachineMvT3SingleShot() override;

    int32_t UnlockAcquisition() override;
    int32_t ReadAcquisitionStatus() override;
    void HandleError(int32_t status) override;

    // "tcStartCount" as a decimal number; 0 when it is none.
    int32_t StartCount();
    // The read request and the run record of the last preparation.
    const MvT3ReadParameters& ReadParameters() const { return m_readParameters; }
    const MVP_TimeDataRecord& RunRecord() const { return m_run; }
    const IS_D1ReadoutDescriptor& ChannelHeader(int32_t channel) const;
    // The run record's date: "yyyy-MM-ddTh:m:s:" and the milliseconds
    // without leading zeros, 0 to 999.
    static QString DateText(const QDateTime& time);

protected:
    int32_t CheckChannels() override;
    int32_t AcquireLocked() override;
    int32_t CheckDiskSpace() override;
    int32_t WaitForEndOfAcquisition() override;
    int32_t ReadBlock() override;
    int32_t SaveAcquisition(bool local) override;
    int32_t Recover() override;
    int32_t StopAcquisition() override;
    // Waits for Continue (read and save what the converter holds) or a
    // stop.
    int32_t IncompleteStep() override;

private:
    void InitChannelHeader(int32_t index);
    int32_t PrepareReadout();
    int32_t PrepareChannel(int32_t channel, int32_t startCount);

    std::vector<double> m_values;
    MvT3ReadParameters m_readParameters = {};
    MVP_TimeDataRecord m_run;
    std::vector<std::shared_ptr<IS_DataArray>> m_dataArrays;
    std::vector<IS_D1ReadoutDescriptor> m_headers;
};
