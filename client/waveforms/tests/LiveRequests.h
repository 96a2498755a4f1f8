#pragma once

#include "IC_IWaveformManager.h"

#include <QString>
#include <QStringList>
#include <QThread>

#include <functional>

// A request that comes while the producer has a live channel's newest block
// finds no block to read (the pool lets the producer overwrite that block
// while a reader holds the other one): the server refuses it, and a live
// client asks again.
inline QString RefusedLiveRequest()
{
    return QStringLiteral("[error=[status=-2146807781][msg=\"Unable to treat the request.\"]]");
}

inline QString AskedAgainWhileRefused(const std::function<QString()>& request,
                                      const QStringList& refusals = {RefusedLiveRequest()})
{
    QString reply = request();
    for (int attempt = 1; attempt < 50 && refusals.contains(reply); ++attempt) {
        QThread::msleep(10);
        reply = request();
    }
    return reply;
}

// A copy of a live channel asks for its metadata, then for its data: either
// request can meet the producer and be refused, which the copy answers as
// metadata that is not valid or as a reply of the wrong type.
inline QString CopiedWhileLive(const QString& channel)
{
    return AskedAgainWhileRefused(
        [&] { return IC_IWaveformManager::TheWaveformMgr()->GetInstantWaveform(channel); },
        {QStringLiteral("[error=[status=-2146807785][msg=\"The Waveform to store has no valid metadata\"]]"),
         QStringLiteral("[error=[status=-2146807786][msg=\"Bad reply type\"]]")});
}
