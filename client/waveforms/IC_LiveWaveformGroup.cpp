#include "IC_LiveWaveformGroup.h"

#include "IC_Waveform.h"

QString IC_LiveWaveformGroup::SendAllRequests()
{
    ClearReplies();
    const std::map<IC_RequestHandle, QByteArray> requests = Requests();
    for (const auto& [handle, request] : requests) {
        if (IC_Waveform* member = WaveformOfRequest(handle)) {
            member->SetRawOfRequest(handle, RawOfRequest(handle));
            member->sendRequest(request, handle);
        }
    }
    return QString();
}
