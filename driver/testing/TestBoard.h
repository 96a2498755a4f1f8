#pragma once

#include "DDrBoard.h"
#include "DDrStatus.h"

// A board of a test family: modules on one bus number are cabled together on
// the synchronisation bus of the family's type.
class TestBoard : public DDrBoard
{
public:
    TestBoard(DDrDevice& device, const UTlIniFile& iniFile, const DDrGeoMap& geoMap, int32_t zkbusType);

    bool ZKBUSConnectionExistWith(DDrBoard* other, const DDrSimOptions& options) override;
    DDrStatus Clean_Child() override;
    DDrStatus Create_Child(UTlLogFile& logFile, DDrCalProgress& progress, const BoardRole& role,
                           const Visibility& visibility, int32_t value1, int32_t value2) override;
    int32_t GetZKBusType() const override { return m_zkbusType; }
    int32_t GetMaxNbrZkbusModules() const override { return 20; }
    DDrStatus Init_Child(bool flag) override;

    // What the last creation handed to the family.
    struct Creation
    {
        BoardRole role = RoleNone;
        int32_t visibility = 0;
        int32_t value1 = 0;
        int32_t value2 = 0;
    };

    // What the family's creation answers from now on.
    void SetCreateStatus(const DDrStatus& status) { m_createStatus = status; }
    int32_t GetInitCount() const { return m_initCount; }
    bool GetLastInitFlag() const { return m_lastInitFlag; }
    int32_t GetCreateCount() const { return m_createCount; }
    int32_t GetCleanCount() const { return m_cleanCount; }
    const Creation& GetLastCreation() const { return m_lastCreation; }

private:
    int32_t m_zkbusType;
    int32_t m_initCount = 0;
    bool m_lastInitFlag = false;
    int32_t m_createCount = 0;
    int32_t m_cleanCount = 0;
    Creation m_lastCreation;
    DDrStatus m_createStatus;
};
