#pragma once

#include "DDrBoard.h"

class TRcDescBoardA;
class TRcDescChanA;
class TRcDescSupportA;
class TRcDescTbExtA;
class TRcDescTrigA;

// The base of every digitizer, averager and generator board: a module whose
// descriptor is a digitizer descriptor, seen through the faces its parts and
// channels read. Its index in its instrument (its board identifier) numbers
// its channels' trigger sources.
class TRcBoard : public DDrBoard
{
public:
    // The module's descriptor must have all five faces; any other throws
    // std::bad_cast.
    TRcBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap);

    const TRcDescBoardA& GetBoardDesc() const { return m_boardDesc; }
    const TRcDescTrigA& GetTrigDesc() const { return m_trigDesc; }
    const TRcDescSupportA& GetSupportDesc() const { return m_supportDesc; }
    const TRcDescTbExtA& GetTbExtDesc() const { return m_tbExtDesc; }
    const TRcDescChanA& GetChannelsDesc() const { return m_channelsDesc; }

private:
    const TRcDescBoardA& m_boardDesc;
    const TRcDescTrigA& m_trigDesc;
    const TRcDescSupportA& m_supportDesc;
    const TRcDescTbExtA& m_tbExtDesc;
    const TRcDescChanA& m_channelsDesc;
};
