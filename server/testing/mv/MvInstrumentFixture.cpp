#include "MvInstrumentFixture.h"

#include "IS_Definitions.h"
#include "IS_InstrumentBase.h"
#include "IS_InstrumentDefinition.h"
#include "IS_InstrumentFactoryMvD1.h"
#include "IS_InstrumentFactoryMvG4.h"
#include "IS_InstrumentFactoryMvT3.h"
#include "IS_InstrumentServer.h"
#include "MachineWaits.h"
#include "MvDriverDouble.h"
#include "QuickFactory.h"
#include "ServerSignalRecorder.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QRegularExpression>
#include <QThread>

#include <atomic>
#include <memory>
#include <thread>

namespace {

std::unique_ptr<IS_InstrumentFactoryMvBase> FactoryOf(int32_t instrumentClass)
{
    switch (instrumentClass) {
    case IS_Definitions::T3Class:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvT3>>();
    case IS_Definitions::G4Class:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvG4>>();
    default:
        return std::make_unique<QuickFactory<IS_InstrumentFactoryMvD1>>();
    }
}

} // namespace

IS_InstrumentBase* MvInstrumentFixture::Open(const char* model, int32_t instrumentClass, int32_t modules,
                                             const QStringList& options)
{
    const auto factory = FactoryOf(instrumentClass);
    // The driver's first search of a process reports the missing kernel
    // module, as the server's physical pass does.
    int32_t count = 0;
    factory->NbrInstruments(&count);
    uint32_t handle = 0;
    factory->CreateSimulatedModule(IS_InstrumentDefinition(QString::fromLatin1(model), options, modules),
                                   &handle);
    const int32_t before = list.Size();
    factory->Detect(list);
    return list.Size() > before ? list.At(list.Size() - 1) : nullptr;
}

void MvInstrumentFixture::TearDown()
{
    list.TakeAll();
    ServerFixture::TearDown();
}

IS_InstrumentServer& MvInstrumentFixture::HandToServer()
{
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    for (std::unique_ptr<IS_InstrumentBase>& instrument : list.TakeAll()) {
        server.AppendInstrument(std::move(instrument));
    }
    return server;
}

void MvInstrumentFixture::WriteFirmware(const char* model) const
{
    const QString firmware = PathOf(QStringLiteral("driver/firmware"));
    ASSERT_TRUE(QDir().mkpath(firmware));
    // A simulated FPGA takes a stream that starts with four 0xFF bytes.
    QByteArray stream(1000, '\x5a');
    stream.replace(0, 4, QByteArray(4, '\xff'));
    for (const char* fpga : {"FPGA1", "FPGA2", "FPGA2EnhDPU", "FPGA2L25"}) {
        QFile file(QStringLiteral("%1/%2%3.bit").arg(firmware, QLatin1String(model), QLatin1String(fpga)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(stream);
    }
}

void MvInstrumentFixture::CalibrationShot(IS_InstrumentServer& server)
{
    QMetaObject::invokeMethod(&server, "slot_CalibrationProcessingTimer", Qt::DirectConnection);
}

QString MvInstrumentFixture::CalibratesThroughAHeldStop(IS_InstrumentServer& server, int32_t id,
                                                        const char* stopCall)
{
    constexpr int64_t patienceMs = 30000;
    constexpr unsigned long heldMs = 600;
    IS_InstrumentBase& instrument = *server.InstrumentAt(id);
    const auto eventually = [](const std::function<bool()>& condition) {
        return MachineWaits::Eventually(condition, patienceMs);
    };
    // The latch outlives the test's frame: a late stop call finds it open.
    struct Latch
    {
        std::atomic<bool> shut{true};
        std::atomic<int32_t> held{0};
    };
    const auto latch = std::make_shared<Latch>();
    using Stop = ViStatus(ViSession);
    const std::string name(stopCall);
    MvDriverDouble::Replace<Stop>(name, 0, [latch, name](ViSession handle) {
        ++latch->held;
        while (latch->shut) {
            QThread::msleep(1);
        }
        return MvDriverDouble::Driver<Stop>(name.c_str())(handle);
    });
    // Running: an acquisition ended, so the machine is in its loop.
    const int32_t acquisitions = instrument.AcquisitionCount();
    if (server.Run(id, 2).contains(QLatin1String("error")) ||
        !eventually([&] { return instrument.AcquisitionCount() > acquisitions; })) {
        latch->shut = false;
        return QStringLiteral("no run");
    }
    const QDateTime before = instrument.StateTime();
    const int32_t calibrations = MvDriverDouble::Calls("Morvn_calibrateEx");
    // The device stop ends a while after the machine took the request and
    // named its command "Stop".
    std::thread opener([latch] {
        while (latch->held == 0 && latch->shut) {
            QThread::msleep(1);
        }
        QThread::msleep(heldMs);
        latch->shut = false;
    });
    QString outcome = server.Calibrate(id, false);
    if (outcome.isEmpty() && server.PendingCalibrations() != 1) {
        outcome = QStringLiteral("not queued");
    }
    if (outcome.isEmpty()) {
        CalibrationShot(server);
        if (!eventually([&] {
                if (!instrument.IsMachineBusy()) {
                    CalibrationShot(server);
                }
                return server.PendingCalibrations() == 0;
            })) {
            outcome = QStringLiteral("no end");
        }
    }
    latch->shut = false;
    opener.join();
    if (outcome.isEmpty() && MvDriverDouble::Calls("Morvn_calibrateEx") == calibrations) {
        outcome = QStringLiteral("the driver did not calibrate");
    }
    if (outcome.isEmpty() && (!instrument.StateTime().isValid() || instrument.StateTime() == before)) {
        outcome = QStringLiteral("no new calibration time");
    }
    server.Stop(id);
    eventually([&] { return instrument.CommandName() == QLatin1String("Stop"); });
    return outcome;
}

bool MvInstrumentFixture::ReachCalibrationMoment(IS_InstrumentServer& server, IS_InstrumentBase& instrument,
                                                 CalibrationMoment moment)
{
    constexpr int64_t patienceMs = 30000;
    if (server.PendingCalibrations() == 0) {
        return false;
    }
    if (moment == CalibrationMoment::Queued) {
        return true;
    }
    const int32_t calibrations = MvDriverDouble::Calls("Morvn_calibrateEx");
    CalibrationShot(server);
    return MachineWaits::Eventually(
        [&] {
            return MvDriverDouble::Calls("Morvn_calibrateEx") > calibrations && !instrument.IsMachineBusy();
        },
        patienceMs);
}

bool MvInstrumentFixture::FinishCalibrations(IS_InstrumentServer& server)
{
    constexpr int64_t patienceMs = 30000;
    return MachineWaits::Eventually(
        [&] {
            CalibrationShot(server);
            return server.PendingCalibrations() == 0;
        },
        patienceMs);
}

QStringList MvInstrumentFixture::CalibrationOutcomes(ServerSignalRecorder& recorder)
{
    static const QRegularExpression state(QStringLiteral(R"(^sig_SetInstrumentCalibState\(\d+,(.*),\d\)$)"));
    QStringList outcomes;
    for (const QString& signal : recorder.Take()) {
        const QRegularExpressionMatch match = state.match(signal);
        if (match.hasMatch()) {
            outcomes.append(match.captured(1));
        }
    }
    return outcomes;
}
