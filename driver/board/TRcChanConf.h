#pragma once

#include <cstdint>
#include <string>

#include "MvDelayCase.h"
#include "MvPath.h"

// How one channel is acquired in one configuration: which converters and
// memory-controller chips serve it, at which rates. The board configurations
// fill it; readers and calibrators read it.
struct TRcChanConf
{
    static constexpr int32_t MaxAdcs = 4;

    int32_t intChan = 0;
    int32_t userChan = 0;
    MvPath path = 0;
    MvDelayCase delayCase = 0;
    double sampleRate = 0.0;    // samples per second
    double adcSampleRate = 0.0; // per converter, Hz
    // 0 when the configuration is not valid for the channel.
    int32_t nbrAdc = 0;
    int32_t nbrTor = 0;
    int32_t adcPosOnBoard[MaxAdcs] = {};
    int32_t adcPosInTrace[MaxAdcs] = {};
    // Per converter, its memory-controller chip and that converter's data of
    // the chip, as the board configuration gives them.
    int32_t adcTor[MaxAdcs] = {};
    int32_t adcTorData[MaxAdcs][4] = {};

    std::string GetInfos() const;
};
