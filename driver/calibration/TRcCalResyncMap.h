#pragma once

class TRcCalResyncIndex;

// The trigger resynchronisation corrections of a board by path and delay
// case. So far the map holds no cell: a cell without a calibrator adds no
// delay.
class TRcCalResyncMap
{
public:
    // The delay the resynchronisation adds at the sampling rate, seconds.
    double GetDelta(const TRcCalResyncIndex& index, double sampleRate) const;
};
