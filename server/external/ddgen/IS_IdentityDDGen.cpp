#include "IS_IdentityDDGen.h"

#include "DDrGeoMap.h"
#include "DDrStatus.h"
#include "GftApi.h"
#include "IS_Collector.h"
#include "IS_Definitions.h"
#include "IS_GftApiMapper.h"
#include "UTlIniFile.h"
#include "Z_Property.h"

#include <QCoreApplication>

#include <algorithm>
#include <string>

namespace {

QString NoneText()
{
    return QCoreApplication::translate("IS_IdentityBase", "None");
}

Z_String Text(const QString& text)
{
    return Z_String(text.toLatin1().constData());
}

} // namespace

IS_IdentityDDGen::IS_IdentityDDGen(uint32_t handle, const GftDeviceRecord& record)
    : m_boardType(static_cast<int32_t>(record.boardType)),
      m_hostName(record.hostName != nullptr ? QString::fromLatin1(record.hostName) : QString())
{
    m_driverHandle = handle;
    m_class = IS_Definitions::DDGenClass;
    std::copy(std::begin(record.extra), std::end(record.extra), m_deviceExtra.begin());
    IS_GftApiMapper* api = IS_GftApiMapper::instance();
    int32_t version = 0;
    int32_t revision = 0;
    if (api->Checked("Gft1208VrRead", api->Gft1208VrRead(handle, &version, &revision)) == 0) {
        m_version = version;
        m_revision = revision;
    }
    m_serialNumber = static_cast<int32_t>(record.serialNumber);
    m_busNumber = record.bus;
    m_slotNumber = record.logicalDevice;
    PlaceFromGeoMap();
    m_moduleNumber = 0;
    m_model = m_boardType == GFT_BOARD_GFT1208 ? "GFT1208" : "Unknown";
    m_modules = 1;
    m_channels = GFT_CHANNELS;
    m_totalExternalTriggers = 1;
    m_configurableExternalTriggers = 1;
}

void IS_IdentityDDGen::PlaceFromGeoMap()
{
    const UTlIniFile iniFile("MvDrv4.ini", "MorvaneDxDir");
    DDrGeoMap geoMap(iniFile);
    // The map places modules only when its file was found and read; the
    // places it gives without one are the driver's own defaults.
    std::string path;
    if (geoMap.FindGeoMapFile("MvGeo.map", path).GetSeverity() < 2 && geoMap.Load().GetSeverity() < 2 &&
        geoMap.HasBeenLoaded()) {
        geoMap.GetGeoPosInfos(m_busNumber, m_slotNumber, m_positionInCrate, m_crateNumber);
        return;
    }
    IS_Collector::instance()->Error(QStringLiteral("GeoMap: Load failed!\nThe crate number and the position "
                                                   "of the module in the crate could be untrue!"));
    m_crateNumber = m_busNumber;
    m_positionInCrate = m_slotNumber;
}

Z_Property& IS_IdentityDDGen::ToProperty(Z_Property& tree) const
{
    tree.AddProperty("sn", m_serialNumber);
    tree.AddProperty("moduleNumber", m_moduleNumber);
    tree.AddProperty("bus", m_busNumber);
    tree.AddProperty("logicalDevice", m_slotNumber);
    tree.AddProperty("posInCrate", m_positionInCrate);
    tree.AddProperty("crateNumber", m_crateNumber);
    if (const Z_String name = Name(); !name.IsEmpty()) {
        tree.AddProperty("name", name);
    }
    tree.AddProperty("class", m_class);
    tree.AddProperty("model", m_model);
    tree.AddProperty("modules", m_modules);
    tree.AddProperty("options", Text(m_options.isEmpty() ? NoneText() : m_options));
    tree.AddProperty("channels", m_channels);
    tree.AddProperty("gft_boardType", m_boardType);
    tree.AddProperty("gft_hostname", Text(m_hostName.isEmpty() ? NoneText() : m_hostName));
    tree.AddProperty("gft_version", m_version);
    tree.AddProperty("gft_revision", m_revision);
    return tree;
}
