#pragma once

#include "MvInstrumentFixture.h"
#include "MvStatusCodes.h"
#include "MvVisaTypes.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class IS_StateMachineBase;
struct ReleaseCounts;
class IS_WaveformProducerConsumerBase;
class StepLatch;

// Single shots on simulated instruments: the local copies go to a "temp"
// folder that TEMP names, the digitizers play a trace file (whose reads
// repeat, so that both readings of a shot agree) and the driver calls are
// counted by the driver double.
class SingleShotFixture : public MvInstrumentFixture
{
protected:
    static constexpr int64_t PatienceMs = 30000;

    void SetUp() override;
    void TearDown() override;

    // Calibrates the instrument and records the calibration's time.
    static bool Calibrate(IS_InstrumentBase& instrument);
    // Until the condition holds; false after the patience.
    static bool Eventually(const std::function<bool()>& condition);
    // Until the machine has no command and rests.
    static bool Finished(IS_StateMachineBase& machine);
    // The status of the machine's last error, 0 without one.
    static int32_t ErrorStatus(const IS_StateMachineBase& machine);
    // A reader (a client's trace read) holds the newest block of the pool,
    // then the driver refuses the machine's calibration: the error step
    // that follows must leave that block to the reader.
    static void ExpectARefusedCalibrationToLeaveTheHeldBlock(IS_StateMachineBase& machine,
                                                             IS_WaveformProducerConsumerBase& pool);
    // A machine of a case whose run fails with the status when the named
    // driver call first answers it, counting what its error step's release
    // allocates.
    struct FailedRunCase
    {
        const char* name;
        std::function<std::unique_ptr<IS_StateMachineBase>(ReleaseCounts*&)> make;
        const char* refused;
        ViStatus status;
        int32_t mode;
        // The machine holds the block its read took as the run fails.
        bool holdsBlock;
    };
    // Each case's run fails, and its error step gives the block back
    // without allocating: the run keeps its failure, no block of the
    // instrument's pool stays in use and the next run goes through.
    // `prepare` readies the driver double after each of its resets.
    void ExpectTheErrorStepToGiveTheBlockBackWithoutAllocating(const std::vector<FailedRunCase>& cases,
                                                               const QString& serial,
                                                               const std::function<void()>& prepare);
    // A shot (mode 5) or a read (mode 4) into the run folder on the
    // instrument's single-shot machine; the machine.
    IS_StateMachineBase* Shoot(IS_InstrumentBase& instrument, int32_t mode);

    // Makes the machine, once at rest, the instrument's active one until
    // the guard given back goes: the guard opens the latch and makes
    // `restored` active again. Null when the machine does not rest or is
    // refused.
    using ActiveGuard = std::unique_ptr<void, std::function<void(void*)>>;
    static ActiveGuard ActiveUntilEnd(IS_InstrumentBase& instrument, IS_StateMachineBase& machine,
                                      StepLatch& latch, IS_StateMachineBase* restored);
    // An Unlock and a shot given while the instrument's active machine
    // `left` is held on the latch; once the shot is armed, `beforeRelease`
    // runs and the latch opens. From then on until `left` rests, none of the
    // driver calls named is made; `left` ends without an error, and the
    // shot, given through `shot`, still waits for its acquisition.
    void ShootPastALeftMachine(IS_InstrumentBase& instrument, IS_StateMachineBase& left, StepLatch& latch,
                               const std::vector<std::string>& untouched, IS_StateMachineBase*& shot,
                               const std::function<void()>& beforeRelease = nullptr);

    // An Unlock given while the instrument's active machine `left`, started
    // by `start`, is held on the latch, and no shot after it: once the latch
    // opens, `left` serves the stop the Unlock asked for with one call of
    // the driver's `stop`, and ends without an error.
    void UnlockPastALeftMachine(IS_InstrumentBase& instrument, IS_StateMachineBase& left, StepLatch& latch,
                                const std::function<QString()>& start, const std::string& stop);

    // The simulated converter reports no lock of its own: on the driver
    // double, the lock a locked arm takes shows until the unlock (a loaded
    // machine, whose driver polls for the armed state only after the
    // converter ended, a millisecond after the arm, warns of an unexpected
    // trigger and keeps the lock too). `beforeStatusRead` runs before each
    // status read reaches the driver; every arm the driver made answers
    // `armWarning` in place of its success.
    static void SimulateConverterLock(const std::function<void()>& beforeStatusRead = nullptr,
                                      ViStatus armWarning = VI_SUCCESS);
    // "tcStartCount" reads as the count given (the simulated JR596 takes 1
    // or 512 only).
    static void AnswerStartCount(int32_t count);

    QString TempPath() const { return PathOf(QStringLiteral("temp")); }
    QString RunPath() const { return PathOf(QStringLiteral("run")); }
    static QByteArray FileContents(const QString& path);
    // The data file the shot wrote in the folder.
    static QString DataFile(const QString& folder);

private:
    std::optional<QByteArray> m_keptTemp;
};
