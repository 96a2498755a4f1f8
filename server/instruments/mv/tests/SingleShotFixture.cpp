#include "SingleShotFixture.h"

#include "CountedRelease.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentServer.h"
#include "IS_StateMachineBase.h"
#include "IS_WaveformProducerConsumerBase.h"
#include "MachineWaits.h"
#include "MvDriverDouble.h"
#include "MvDrvGeneric.h"
#include "MvDrvT3.h"
#include "MvStatusCodes.h"
#include "StepLatch.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <atomic>
#include <memory>
#include <string>

namespace {

void AppendToDriverIni(const QString& path, const QByteArray& lines)
{
    QFile ini(path);
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write(lines);
}

} // namespace

void SingleShotFixture::SetUp()
{
    MvInstrumentFixture::SetUp();
    QDir().mkpath(TempPath());
    QDir().mkpath(RunPath());
    m_keptTemp = qEnvironmentVariableIsSet("TEMP") ? std::optional(qgetenv("TEMP")) : std::nullopt;
    qputenv("TEMP", QFile::encodeName(TempPath()));
    const QString trace = PathOf(QStringLiteral("trace.trc"));
    QFile file(trace);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("$FULLSCALE 256\n10\n-20\n30\n40\n-50\n");
    file.close();
    AppendToDriverIni(
        PathOf(QStringLiteral("driver/MvDrv4.ini")),
        "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\nTRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
            QFile::encodeName(trace) + "\n");
    MvDriverDouble::Reset();
}

void SingleShotFixture::TearDown()
{
    list.TakeAll();
    MvDriverDouble::Reset();
    if (m_keptTemp) {
        qputenv("TEMP", *m_keptTemp);
    } else {
        qunsetenv("TEMP");
    }
    MvInstrumentFixture::TearDown();
}

bool SingleShotFixture::Eventually(const std::function<bool()>& condition)
{
    return MachineWaits::Eventually(condition, PatienceMs);
}

bool SingleShotFixture::Finished(IS_StateMachineBase& machine)
{
    return MachineWaits::Finished(machine, PatienceMs);
}

bool SingleShotFixture::Calibrate(IS_InstrumentBase& instrument)
{
    if (!instrument.StartCalibration(false).startsWith(QStringLiteral("[info="))) {
        return false;
    }
    if (!Eventually(
            [&instrument] { return instrument.StateTime().isValid() && !instrument.IsMachineBusy(); })) {
        return false;
    }
    instrument.UpdateState(true);
    return instrument.IsCalibrationFresh(true, false);
}

int32_t SingleShotFixture::ErrorStatus(const IS_StateMachineBase& machine)
{
    return MachineWaits::ErrorStatus(machine);
}

void SingleShotFixture::ExpectARefusedCalibrationToLeaveTheHeldBlock(IS_StateMachineBase& machine,
                                                                     IS_WaveformProducerConsumerBase& pool)
{
    const int32_t held = pool.AcquireForRead(false);
    ASSERT_LE(0, held);
    MvDriverDouble::ReplaceStatus("Morvn_calibrateEx", MvDriverDouble::Calls("Morvn_calibrateEx") + 1,
                                  MORVANE_ERROR_INSTRUMENT_RUNNING);
    ASSERT_TRUE(machine.Calibrate(false).startsWith(QLatin1String("[info=")));
    ASSERT_TRUE(Finished(machine));
    EXPECT_EQ(MORVANE_ERROR_INSTRUMENT_RUNNING, ErrorStatus(machine))
        << machine.ErrorProperty().toStdString();
    EXPECT_EQ(IS_WaveformProducerConsumerBase::InUse, pool.StateOf(held));
    pool.ReleaseRead(held, false);
}

void SingleShotFixture::ExpectTheErrorStepToGiveTheBlockBackWithoutAllocating(
    const std::vector<FailedRunCase>& cases, const QString& serial, const std::function<void()>& prepare)
{
    const auto clear = [this] {
        QFile::remove(DataFile(RunPath()));
        QFile::remove(DataFile(TempPath()));
    };
    for (const FailedRunCase& c : cases) {
        SCOPED_TRACE(c.name);
        MvDriverDouble::Reset();
        prepare();
        IS_InstrumentServer::instance()->ClearReservedBytes();
        clear();
        ReleaseCounts* counts = nullptr;
        const std::unique_ptr<IS_StateMachineBase> machine = c.make(counts);
        ASSERT_TRUE(Finished(*machine));
        MvDriverDouble::ReplaceStatus(c.refused, 1, c.status);
        ASSERT_TRUE(machine->Run(c.mode).startsWith(QStringLiteral("[info=")));
        ASSERT_TRUE(Finished(*machine));
        EXPECT_EQ(c.holdsBlock, counts->heldBlocks.load() > 0);
        ExpectTheFailureKeptAndNoBlockInUse(*machine, *counts, c.status, serial);
        MvDriverDouble::Reset();
        prepare();
        ExpectTheNextRunToGoThrough(*machine, c.mode, c.mode == 5, PatienceMs, clear);
    }
    MvDriverDouble::Reset();
}

IS_StateMachineBase* SingleShotFixture::Shoot(IS_InstrumentBase& instrument, int32_t mode)
{
    if (!instrument.ActivateStateMachine(1).startsWith(QStringLiteral("[info="))) {
        return nullptr;
    }
    IS_StateMachineBase* const machine = instrument.ActiveStateMachine();
    IS_InstrumentServer::instance()->ClearReservedBytes();
    machine->SetRunDirectory(QDir::toNativeSeparators(RunPath()));
    machine->Run(mode);
    return machine;
}

QString SingleShotFixture::DataFile(const QString& folder)
{
    const QStringList found = QDir(folder).entryList({QStringLiteral("*.h5")}, QDir::Files);
    return found.size() == 1 ? QDir(folder).filePath(found.first()) : QString();
}

QByteArray SingleShotFixture::FileContents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

SingleShotFixture::ActiveGuard SingleShotFixture::ActiveUntilEnd(IS_InstrumentBase& instrument,
                                                                 IS_StateMachineBase& machine,
                                                                 StepLatch& latch,
                                                                 IS_StateMachineBase* restored)
{
    if (!machine.WaitForRest(static_cast<unsigned long>(PatienceMs)) ||
        !instrument.SetActiveStateMachine(&machine).startsWith(QStringLiteral("[info="))) {
        return nullptr;
    }
    return ActiveGuard(restored, [&instrument, &latch](void* previous) {
        latch.release = true;
        instrument.SetActiveStateMachine(static_cast<IS_StateMachineBase*>(previous));
    });
}

void SingleShotFixture::ShootPastALeftMachine(IS_InstrumentBase& instrument, IS_StateMachineBase& left,
                                              StepLatch& latch, const std::vector<std::string>& untouched,
                                              IS_StateMachineBase*& shot,
                                              const std::function<void()>& beforeRelease)
{
    shot = nullptr;
    EXPECT_TRUE(instrument.Unlock().contains(QLatin1String("Unlocking")));
    IS_StateMachineBase* const armed = instrument.ActiveStateMachine();
    ASSERT_NE(armed, &left);
    ASSERT_TRUE(Finished(*armed));
    ASSERT_EQ(armed, Shoot(instrument, 5));
    ASSERT_TRUE(Eventually([armed] {
        return armed->StateValue() == IS_StateMachineBase::AcquisitionRunning;
    })) << "state "
        << armed->StateValue() << ": " << armed->ErrorProperty().toStdString();
    shot = armed;
    if (beforeRelease) {
        beforeRelease();
    }
    std::vector<int32_t> counts;
    for (const std::string& call : untouched) {
        counts.push_back(MvDriverDouble::Calls(call));
    }
    latch.release = true;
    ASSERT_TRUE(Finished(left)) << "state " << left.StateValue() << ", command " << left.CommandValue();
    for (size_t index = 0; index < untouched.size(); ++index) {
        EXPECT_EQ(counts[index], MvDriverDouble::Calls(untouched[index])) << untouched[index];
    }
    EXPECT_EQ(0, ErrorStatus(left)) << left.ErrorProperty().toStdString();
    EXPECT_EQ(IS_StateMachineBase::AcquisitionRunning, armed->StateValue());
}

void SingleShotFixture::UnlockPastALeftMachine(IS_InstrumentBase& instrument, IS_StateMachineBase& left,
                                               StepLatch& latch, const std::function<QString()>& start,
                                               const std::string& stop)
{
    latch.hold = true;
    ASSERT_TRUE(start().startsWith(QStringLiteral("[info=")));
    ASSERT_TRUE(Eventually([&latch] { return latch.reached.load(); }));
    EXPECT_TRUE(instrument.Unlock().contains(QLatin1String("Unlocking")));
    IS_StateMachineBase* const unlocked = instrument.ActiveStateMachine();
    ASSERT_NE(unlocked, &left);
    ASSERT_TRUE(Finished(*unlocked));
    const int32_t stops = MvDriverDouble::Calls(stop);
    latch.release = true;
    ASSERT_TRUE(Finished(left)) << "state " << left.StateValue() << ", command " << left.CommandValue();
    EXPECT_EQ(stops + 1, MvDriverDouble::Calls(stop));
    EXPECT_EQ(0, ErrorStatus(left)) << left.ErrorProperty().toStdString();
}

void SingleShotFixture::SimulateConverterLock(const std::function<void()>& beforeStatusRead,
                                              ViStatus armWarning)
{
    using AcquireEx = decltype(MorvnT3_acquireEx);
    using Unlock = decltype(MorvnT3_acquireExUnlock);
    using GetAcqStatus = decltype(MorvnT3_getAcqStatus);
    auto locked = std::make_shared<std::atomic<bool>>(false);
    const auto arm = [locked, armWarning](ViSession handle, ViInt32 mode, ViInt32 flags, ViInt32 parameters,
                                          ViInt32 reserved) {
        ViStatus status =
            MvDriverDouble::Driver<AcquireEx>("MorvnT3_acquireEx")(handle, mode, flags, parameters, reserved);
        if (status == VI_SUCCESS && mode == 1) {
            status = armWarning;
        }
        *locked = *locked || (status >= 0 && (flags & 1) != 0);
        return status;
    };
    MvDriverDouble::Replace<AcquireEx>("MorvnT3_acquireEx", 0, arm);
    MvDriverDouble::Replace<Unlock>("MorvnT3_acquireExUnlock", 0, [locked](ViSession handle) {
        *locked = false;
        return MvDriverDouble::Driver<Unlock>("MorvnT3_acquireExUnlock")(handle);
    });
    MvDriverDouble::Replace<GetAcqStatus>(
        "MorvnT3_getAcqStatus", 0,
        [locked, beforeStatusRead](ViSession handle, ViInt32* state, ViBoolean* isLocked, ViInt32* reserved) {
            if (beforeStatusRead) {
                beforeStatusRead();
            }
            const ViStatus status = MvDriverDouble::Driver<GetAcqStatus>("MorvnT3_getAcqStatus")(
                handle, state, isLocked, reserved);
            *isLocked = *locked ? 1 : 0;
            return status;
        });
}

void SingleShotFixture::AnswerStartCount(int32_t count)
{
    MvDriverDouble::Replace<decltype(Morvn_getAttributeLong)>(
        "Morvn_getAttributeLong", 0,
        [count](ViSession handle, ViInt32 channel, ViConstString name, ViInt32* value) {
            if (std::string(name) == "tcStartCount") {
                *value = count;
                return VI_SUCCESS;
            }
            return MvDriverDouble::Driver<decltype(Morvn_getAttributeLong)>("Morvn_getAttributeLong")(
                handle, channel, name, value);
        });
}
