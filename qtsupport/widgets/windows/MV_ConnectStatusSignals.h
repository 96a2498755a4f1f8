#pragma once

class QObject;

// Connects an emitter's (or a relaying collector's) status, progress,
// status-bar and message signals to the receiver's slots of the same names,
// as a status bar has them; the log signal is left out.
void MV_ConnectStatusSignals(QObject* receiver, QObject* emitter);
