#include "DDrGeoMap.h"
#include "DDrGeoMapHook.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlCrt.h"
#include "UTlFile.h"
#include "UTlIniFile.h"
#include "Z_Property.h"
#include "Z_String.h"

#include <array>
#include <exception>
#include <memory>

namespace {

constexpr char geoMapFileName[] = "MvGeo.map";
constexpr char geoMapPathKey[] = "GEOMAPPATH=";
constexpr unsigned geoMapPathSize = 500;
constexpr uint32_t geoMapReadBlock = 1000;
constexpr int32_t geoMapAutoCrateBase = 121000;
constexpr int32_t geoMapDeviceWithPositionOne = 4;
constexpr int32_t geoMapLastPositionPlusDevice = 17;
constexpr int32_t geoMapBusesPerCrate = 3;
constexpr char geoMapMissing[] = "not found";

struct GeoMapSlot
{
    int32_t position;
    int32_t busOffset;
    int32_t device;
};

// The slots of a crate found by the bus scan, behind its three bridges.
constexpr std::array<GeoMapSlot, 20> geoMapCrateSlots = {{
    {2, 0, 15},  {3, 0, 14},  {4, 0, 13},  {5, 0, 9},   {6, 0, 11},  {7, 0, 10},  {8, 1, 4},
    {9, 1, 15},  {10, 1, 14}, {11, 1, 13}, {12, 1, 9},  {13, 1, 11}, {14, 1, 10}, {15, 2, 4},
    {16, 2, 15}, {17, 2, 14}, {18, 2, 13}, {19, 2, 12}, {20, 2, 11}, {21, 2, 10},
}};

Z_String GeoMapNumbered(const char* word, int32_t number)
{
    Z_String name;
    name.Format("%s%d", word, number);
    return name;
}

// Numbers are read from the value's text; a missing value reads as a text
// that is no number.
bool GeoMapNumber(const Z_Property* chain, const char* key, int32_t& number)
{
    if (chain == nullptr)
        return false;
    const Z_String text = chain->ValueAsString(geoMapMissing, key, -1);
    if (text.IsNaN())
        return false;
    number = text.AsInteger();
    return true;
}

void GeoMapReadFile(UTlFile& file, std::string& text)
{
    char block[geoMapReadBlock];
    uint32_t count = 0;
    do {
        count = file.fread(block, 1, sizeof block);
        text.append(block, count);
    } while (count == sizeof block);
}

DDrStatus GeoMapFillModules(const Z_Property& crateList, int32_t crate, DDrGeoMap::Entries& entries)
{
    const Z_Property* crateChildren = crateList.Children();
    int32_t moduleCount = 0;
    if (!GeoMapNumber(crateChildren, "nbrModules", moduleCount))
        return MORVANE_ERROR_INVALID_GEOMAP_FILE;
    for (int32_t module = 1; module <= moduleCount; ++module) {
        const Z_Property* moduleList = crateChildren->MetaProperty(GeoMapNumbered("module", module), -1);
        const Z_Property* moduleChildren = (moduleList == nullptr) ? nullptr : moduleList->Children();
        int32_t bus = 0;
        int32_t device = 0;
        int32_t position = 0;
        int32_t serial = 0;
        if (!GeoMapNumber(moduleChildren, "bus", bus) ||
            !GeoMapNumber(moduleChildren, "logicalDevice", device) ||
            !GeoMapNumber(moduleChildren, "geoPosition", position) ||
            !GeoMapNumber(moduleChildren, "serNbr", serial))
            return MORVANE_ERROR_INVALID_GEOMAP_FILE;
        entries[bus][device] = DDrGeoMapEntry{position, crate};
    }
    return VI_SUCCESS;
}

DDrStatus GeoMapFillFromTree(const Z_Property& tree, DDrGeoMap::Entries& entries)
{
    const int32_t* crateCount = tree.FindInteger("nbrOfCrates");
    if (crateCount == nullptr)
        return MORVANE_ERROR_INVALID_GEOMAP_FILE;
    for (int32_t crate = 1; crate <= *crateCount; ++crate) {
        const Z_Property* crateList = tree.MetaProperty(GeoMapNumbered("crate", crate), -1);
        if (crateList == nullptr)
            return MORVANE_ERROR_INVALID_GEOMAP_FILE;
        const DDrStatus status = GeoMapFillModules(*crateList, crate, entries);
        if (status.GetSeverity() >= 2)
            return status;
    }
    return VI_SUCCESS;
}

} // namespace

DDrGeoMap::DDrGeoMap(const UTlIniFile& iniFile) : iniFile(iniFile)
{
    // A map that cannot be read leaves the default places; the driver runs on.
    Load();
}

DDrGeoMap::~DDrGeoMap() = default;

DDrStatus DDrGeoMap::Load()
{
    entries.clear();
    FillListAuto(DDrGeoMapHook::BusFlags(), entries);
    DDrStatus result;
    std::string path;
    if (FindGeoMapFile(geoMapFileName, path).GetSeverity() < 2)
        result = FillListFromFile(path, entries);
    loaded = true;
    return result;
}

void DDrGeoMap::GetGeoPosInfos(int32_t bus, int32_t device, int32_t& position, int32_t& crate) const
{
    if (device < 0)
        position = device & 0x7FFFFFFF;
    else if (device == geoMapDeviceWithPositionOne)
        position = 1;
    else
        position = geoMapLastPositionPlusDevice - device;
    crate = bus;
    const auto busEntries = entries.find(bus);
    if (busEntries == entries.end())
        return;
    const auto entry = busEntries->second.find(device);
    if (entry == busEntries->second.end())
        return;
    position = entry->second.position;
    crate = entry->second.crate;
}

DDrStatus DDrGeoMap::FindGeoMapFile(const std::string& name, std::string& path) const
{
    if (UTlFile::FileExist(name) == VI_SUCCESS) {
        path = name;
        return VI_SUCCESS;
    }
    const std::string& folder = iniFile.GetValue(geoMapPathKey);
    if (!folder.empty()) {
        char joined[geoMapPathSize] = "";
        const int length =
            UTlCrt::snprintf(joined, sizeof joined, "%s%s%s", folder.c_str(), "/", name.c_str());
        // A cut path could name another file: only a whole one is tried.
        if (length >= 0 && static_cast<unsigned>(length) < sizeof joined &&
            UTlFile::FileExist(joined) == VI_SUCCESS) {
            path = joined;
            return VI_SUCCESS;
        }
    }
    return MORVANE_ERROR_FILE_NOT_FOUND;
}

void DDrGeoMap::FillListAuto(const BusFlags& busFlags, Entries& entries)
{
    int32_t crateIndex = 0;
    std::size_t bus = 0;
    while (bus + 1 < BusFlagCount) {
        if (!(busFlags[bus] && busFlags[bus + 1])) {
            ++bus;
            continue;
        }
        for (const GeoMapSlot& slot : geoMapCrateSlots) {
            const int32_t slotBus = static_cast<int32_t>(bus) + slot.busOffset;
            entries[slotBus][slot.device] = DDrGeoMapEntry{slot.position, geoMapAutoCrateBase + crateIndex};
        }
        ++crateIndex;
        bus += geoMapBusesPerCrate;
    }
}

DDrStatus DDrGeoMap::FillListFromFile(const std::string& path, Entries& entries)
{
    // Running out of memory while the file is opened or its text gathered
    // is an exception while reading too, as one raised by the tree.
    try {
        UTlFile file(true);
        if (!file.fopen(path, "rb")) {
            const DDrStatus fileError = file.GetLastErrorAsMorvaneError();
            return (fileError.GetSeverity() >= 2) ? fileError : DDrStatus(MORVANE_ERROR_FILE_NOT_FOUND);
        }
        std::string text;
        GeoMapReadFile(file, text);
        file.fclose();
        const std::unique_ptr<Z_Property> tree = Z_Property::FromCStringPrivate(text.c_str(), nullptr);
        if (text.empty() || !tree)
            return MORVANE_ERROR_INVALID_GEOMAP_FILE;
        return GeoMapFillFromTree(*tree, entries);
    } catch (const std::exception&) {
        return MORVANE_ERROR_UNKNOWN_ERROR;
    }
}
