#include "TestBoard.h"

#include "DDrDevice.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"

TestBoard::TestBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap, int32_t zkbusType)
    : DDrBoard(device, iniFile, geoMap), m_zkbusType(zkbusType)
{}

bool TestBoard::ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options)
{
    if (options.IsZkbusSim() && options.IsNoConnect()) {
        return false;
    }
    return other != nullptr && other->GetZKBusType() == m_zkbusType && other->GetBusNbr() == GetBusNbr();
}

DDrStatus TestBoard::Clean_Child()
{
    ++m_cleanCount;
    return DDrStatus();
}

DDrStatus TestBoard::Create_Child(UTlLogFile& /*logFile*/, DDrCalProgress& /*progress*/,
                                  const BoardRole& role, const Visibility& visibility, int32_t value1,
                                  int32_t value2)
{
    ++m_createCount;
    m_lastCreation = {role, visibility.m_flag, value1, value2};
    return m_createStatus;
}

DDrStatus TestBoard::Init_Child(bool flag)
{
    ++m_initCount;
    m_lastInitFlag = flag;
    return DDrStatus();
}
