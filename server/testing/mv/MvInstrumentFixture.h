#pragma once

#include "IS_InstrumentList.h"
#include "ServerFixture.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class IS_InstrumentBase;
class IS_InstrumentServer;
class ServerSignalRecorder;

// A server test with instruments of the driver library made by their own
// factories from simulated definitions, kept in a list of the test.
class MvInstrumentFixture : public ServerFixture
{
protected:
    void TearDown() override;

    // The instrument the factory of the class detected for one simulated
    // definition (modules > 1: a chain) with its model options; null when
    // none was made.
    IS_InstrumentBase* Open(const char* model, int32_t instrumentClass = 1, int32_t modules = 1,
                            const QStringList& options = {});
    // Hands the instruments opened so far to the server, for the tests of
    // its services on them; they take the server's ids in turn.
    IS_InstrumentServer& HandToServer();
    // Writes into the driver folder the bit files that the FPGAs of a
    // simulated module of the generators' board family load (ZNT8966,
    // QNT9066, XNT9966).
    void WriteFirmware(const char* model) const;
    // Fires the server's calibration timer once, as its event loop would.
    static void CalibrationShot(IS_InstrumentServer& server);
    // The server's calibration of a running instrument (id) whose driver
    // stop (the call named, of the signature ViStatus(ViSession)) is held
    // for a while: the calibration must start once the machine rests. Empty
    // when the driver calibrated and the instrument reports a new
    // calibration time, else what went wrong.
    static QString CalibratesThroughAHeldStop(IS_InstrumentServer& server, int32_t id, const char* stopCall);
    // Where a client's request meets the server's calibration of an
    // instrument: queued and not started yet, or calibrated by the driver
    // with the machine at rest while the queue has not seen the end.
    enum class CalibrationMoment
    {
        Queued,
        EndNotSeen
    };
    // Brings the first queued calibration (of the instrument) to the moment;
    // false when it did not get there.
    static bool ReachCalibrationMoment(IS_InstrumentServer& server, IS_InstrumentBase& instrument,
                                       CalibrationMoment moment);
    // Fires the calibration timer as its event loop would until the queue is
    // empty; false when it is not after a long patience.
    static bool FinishCalibrations(IS_InstrumentServer& server);
    // The calibration outcomes the server announced since the recorder's
    // last take ("Calibrated", "Calibration failed!"), in order.
    static QStringList CalibrationOutcomes(ServerSignalRecorder& recorder);

    IS_InstrumentList list;
};
