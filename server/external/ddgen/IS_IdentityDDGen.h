#pragma once

#include "IS_IdentityBase.h"

#include <array>
#include <cstdint>

struct GftDeviceRecord;

// The identity of one GFT1208 delay generator, from its device-list record
// and the device's version: class 7, nine channels, one external trigger,
// its crate and position from the driver's geometry map (the bus and
// device numbers when there is no map).
class IS_IdentityDDGen : public IS_IdentityBase
{
public:
    IS_IdentityDDGen(uint32_t handle, const GftDeviceRecord& record);

    Z_Property& ToProperty(Z_Property& tree) const override;

    int32_t BoardType() const { return m_boardType; }
    const QString& HostName() const { return m_hostName; }
    const std::array<uint8_t, 12>& DeviceExtra() const { return m_deviceExtra; }
    int32_t Version() const { return m_version; }
    int32_t Revision() const { return m_revision; }

private:
    void PlaceFromGeoMap();

    int32_t m_boardType = 0;
    QString m_hostName;
    std::array<uint8_t, 12> m_deviceExtra{};
    int32_t m_version = 0;
    int32_t m_revision = 0;
};
