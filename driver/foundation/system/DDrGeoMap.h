#pragma once

#include <bitset>
#include <cstdint>
#include <map>
#include <string>

class DDrStatus;
class UTlIniFile;

// Where one module sits: its position in its crate and the crate's number.
struct DDrGeoMapEntry
{
    int32_t position = 0;
    int32_t crate = 0;
};

// Translates the bus and device numbers of a module into its crate and
// position, from the map file "MvGeo.map" and from crates that a platform
// bus scan detected; modules known to neither get a fixed default place.
class DDrGeoMap
{
public:
    static constexpr std::size_t BusFlagCount = 1000;
    using BusFlags = std::bitset<BusFlagCount>;
    // Bus number, then device number.
    using Entries = std::map<int32_t, std::map<int32_t, DDrGeoMapEntry>>;

    explicit DDrGeoMap(const UTlIniFile& iniFile);
    virtual ~DDrGeoMap();

    DDrStatus Load();
    void GetGeoPosInfos(int32_t bus, int32_t device, int32_t& position, int32_t& crate) const;
    bool HasBeenLoaded() const { return loaded; }
    DDrStatus FindGeoMapFile(const std::string& name, std::string& path) const;

    // Adds the crates whose first two bus numbers are both flagged.
    static void FillListAuto(const BusFlags& busFlags, Entries& entries);
    static DDrStatus FillListFromFile(const std::string& path, Entries& entries);

private:
    Entries entries;
    const UTlIniFile& iniFile;
    bool loaded = false;
};
