#pragma once

#include "IC_WaveformGroup.h"

// A group of stored traces: sending is not offered; it only empties the
// stored replies.
class IC_StaticWaveformGroup : public IC_WaveformGroup
{
    Q_OBJECT

public:
    using IC_WaveformGroup::IC_WaveformGroup;

    QString SendAllRequests() override;
};
