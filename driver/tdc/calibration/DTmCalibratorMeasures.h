#pragma once

#include "DDrCalProgress.h"
#include "DDrLog.h"
#include "DDrStatus.h"
#include "DTmBoardTDC.h"
#include "DTmCalDataArrayT.h"
#include "DTmCalibratorA.h"
#include "MvStatusCodes.h"

#include <algorithm>
#include <cstdint>

class DTmCaliberTDC;
struct DTmParametersTDC;
class UTlLogFile;

// The acquisitions of a calibration on a time-to-digital board: prepare with
// a caliber and a parameter block, then start, wait and read until the
// array holds the records asked for.
class DTmCalibratorMeasures
{
public:
    // The wait of one acquisition, in milliseconds.
    static constexpr uint32_t WaitMilliseconds = 100;

    explicit DTmCalibratorMeasures(DTmBoardTDC* board);
    virtual ~DTmCalibratorMeasures();
    DTmCalibratorMeasures(const DTmCalibratorMeasures&) = delete;
    DTmCalibratorMeasures& operator=(const DTmCalibratorMeasures&) = delete;

    virtual DDrStatus AcqPrepare(const DTmCaliberTDC* caliber, const DTmParametersTDC* parameters);
    // An acquisition already running counts as started.
    virtual DDrStatus AcqStart();
    virtual DDrStatus AcqWaitEnd(uint32_t timeoutMs);
    // An acquisition already stopped counts as cleaned up.
    virtual DDrStatus AcqCleanUp();
    virtual DDrStatus AcqStop();

    // Acquires until `count` records more are in the array (fewer when it
    // fills up, an error strikes or the progress asks to cancel).
    // `besidesTimeout` (when given) receives the status of every step but a
    // wait that timed out: a caller that takes a time-out for the end of the
    // acquisition still sees a step the module refused, which the time-out's
    // larger code hides in the answer.
    template <typename Record>
    DDrStatus Acquire(const DTmCaliberTDC* caliber, const DTmParametersTDC* parameters, uint32_t count,
                      DDrCalProgress& progress, UTlLogFile& log, DTmCalDataArrayT<Record>& array,
                      DDrStatus* besidesTimeout = nullptr);

private:
    DDrStatus Read(DTmSample* records, uint32_t* count) { return m_board->ReadSamples(records, count); }
    DDrStatus Read(DTmSine* records, uint32_t* count) { return m_board->ReadSines(records, count); }

    DTmBoardTDC* m_board;
};

template <typename Record>
DDrStatus DTmCalibratorMeasures::Acquire(const DTmCaliberTDC* caliber, const DTmParametersTDC* parameters,
                                         uint32_t count, DDrCalProgress& progress, UTlLogFile& /*log*/,
                                         DTmCalDataArrayT<Record>& array, DDrStatus* besidesTimeout)
{
    DDrStatus status;
    DDrStatus waitStatus;
    DDrStatus others;
    const auto merge = [&](const DDrStatus& step) {
        status.KeepWorse(step);
        if (step.GetCode() != MORVANE_ERROR_ACQ_TIMEOUT) {
            others.KeepWorse(step);
        }
    };
    merge(AcqPrepare(caliber, parameters));
    auto remaining = static_cast<int32_t>(count);
    while (remaining > 0 && !DTmCalibratorA::IsError(status) && !progress.IsCalibrateCancel()) {
        merge(AcqStart());
        waitStatus.KeepWorse(AcqWaitEnd(WaitMilliseconds));
        if (waitStatus.GetCode() == MORVANE_ERROR_ACQ_TIMEOUT) {
            DDrLogCal(&m_board->GetDevice(), "Acquisition timeout");
            merge(AcqStop());
        }
        merge(waitStatus);
        if (DTmCalibratorA::IsError(status)) {
            continue;
        }
        const uint32_t room = array.capacity > array.count ? array.capacity - array.count : 0;
        uint32_t n = std::min(static_cast<uint32_t>(remaining), room);
        array.readSize = n;
        merge(Read(array.data + array.count, &n));
        array.count += n;
        array.readSize = 0;
        if (n == 0) {
            DTmCalibratorA::Raise(status, MORVANE_ERROR_UNKNOWN_ERROR);
            DTmCalibratorA::Raise(others, MORVANE_ERROR_UNKNOWN_ERROR);
        } else {
            remaining -= static_cast<int32_t>(n);
        }
    }
    merge(AcqCleanUp());
    if (besidesTimeout != nullptr) {
        *besidesTimeout = others;
    }
    return status;
}
