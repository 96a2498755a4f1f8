#include "IC_StaticWaveformGroup.h"

QString IC_StaticWaveformGroup::SendAllRequests()
{
    ClearReplies();
    return QStringLiteral("Not implemented");
}
