#include "MV_ConnectStatusSignals.h"

#include <QObject>

void MV_ConnectStatusSignals(QObject* receiver, QObject* emitter)
{
    QObject::connect(emitter, SIGNAL(sig_message(QString, int)), receiver, SLOT(slot_message(QString, int)));
    QObject::connect(emitter, SIGNAL(sig_status(QString)), receiver, SLOT(slot_status(QString)));
    QObject::connect(emitter, SIGNAL(sig_setProgress(int, QString)), receiver,
                     SLOT(slot_setProgress(int, QString)));
    QObject::connect(emitter, SIGNAL(sig_progress(int, QString)), receiver,
                     SLOT(slot_progress(int, QString)));
    QObject::connect(emitter, SIGNAL(sig_resetProgress()), receiver, SLOT(slot_resetProgress()));
    QObject::connect(emitter, SIGNAL(sig_sbInfo(QString)), receiver, SLOT(slot_sbInfo(QString)));
}
