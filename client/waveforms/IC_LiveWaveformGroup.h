#pragma once

#include "IC_WaveformGroup.h"

// A group of live traces: sending hands each stored request, with its
// handle, to its member trace, whose reply comes back through the event
// loop.
class IC_LiveWaveformGroup : public IC_WaveformGroup
{
    Q_OBJECT

public:
    using IC_WaveformGroup::IC_WaveformGroup;

    QString SendAllRequests() override;
};
