#include "TRcBoard.h"

#include "DDrDesc.h"
#include "TRcDesc.h"

TRcBoard::TRcBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap)
    : DDrBoard(device, iniFile, geoMap), m_boardDesc(dynamic_cast<const TRcDescBoardA&>(GetDesc())),
      m_trigDesc(dynamic_cast<const TRcDescTrigA&>(GetDesc())),
      m_supportDesc(dynamic_cast<const TRcDescSupportA&>(GetDesc())),
      m_tbExtDesc(dynamic_cast<const TRcDescTbExtA&>(GetDesc())),
      m_channelsDesc(dynamic_cast<const TRcDescChanA&>(GetDesc()))
{}
