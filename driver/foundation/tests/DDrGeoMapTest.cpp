#include "DDrGeoMap.h"
#include "DDrGeoMapHook.h"
#include "DDrStatus.h"
#include "FailingAllocationsScope.h"
#include "MvStatusCodes.h"
#include "UTlIniFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>

namespace {

std::string GeoMapOneModule(const std::string& serial, int bus = 6, int device = 13, int position = 9)
{
    return "[nbrOfCrates=1]\n[crate1=[nbrModules=1]\n  [module1=[bus=" + std::to_string(bus) +
           "][logicalDevice=" + std::to_string(device) + "][geoPosition=" + std::to_string(position) +
           "][serNbr=" + serial + "]]]\n";
}

using Place = std::pair<int32_t, int32_t>;

} // namespace

// Runs each test in a fresh empty current folder, with a second folder that
// the ini file can name as "GEOMAPPATH=".
class GeoMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvgeoXXXXXX").string();
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        root = pattern;
        std::filesystem::create_directory(root / "current");
        std::filesystem::create_directory(root / "maps");
        previous = std::filesystem::current_path();
        std::filesystem::current_path(root / "current");
    }

    void TearDown() override
    {
        std::filesystem::current_path(previous);
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }

    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    void WriteCurrentMap(const std::string& text) { Write(root / "current" / "MvGeo.map", text); }
    void WriteFolderMap(const std::string& text) { Write(root / "maps" / "MvGeo.map", text); }

    std::unique_ptr<UTlIniFile> IniNamingTheMapFolder()
    {
        const std::filesystem::path ini = root / "MvDrv4.ini";
        Write(ini, "GEOMAPPATH=" + (root / "maps").string() + "\n");
        return std::make_unique<UTlIniFile>(ini.c_str(), nullptr);
    }

    std::unique_ptr<UTlIniFile> EmptyIni()
    {
        return std::make_unique<UTlIniFile>((root / "none.ini").c_str(), nullptr);
    }

    static std::pair<int32_t, int32_t> PlaceOf(const DDrGeoMap& map, int32_t bus, int32_t device)
    {
        int32_t position = -99;
        int32_t crate = -99;
        map.GetGeoPosInfos(bus, device, position, crate);
        return {position, crate};
    }

    // The map of the ini file's folder is the one loaded and found.
    void ExpectTheMapOfTheIniFolder(const UTlIniFile& ini)
    {
        DDrGeoMap map(ini);
        EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
        EXPECT_EQ(PlaceOf(map, 6, 13), Place(9, 1));
        std::string path;
        EXPECT_EQ(map.FindGeoMapFile("MvGeo.map", path).GetCode(), VI_SUCCESS);
        EXPECT_EQ(path, (root / "maps" / "MvGeo.map").string());
    }

    std::filesystem::path root;
    std::filesystem::path previous;
};

TEST_F(GeoMap, WithoutAMapFileModulesGetTheDefaultPlace)
{
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_TRUE(map.HasBeenLoaded());
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 5, 15), Place(2, 5));
    EXPECT_EQ(PlaceOf(map, 5, 4), Place(1, 5));
    EXPECT_EQ(PlaceOf(map, 5, 10), Place(7, 5));
    EXPECT_EQ(PlaceOf(map, 5, static_cast<int32_t>(0x80000003u)), Place(3, 5));
    EXPECT_EQ(PlaceOf(map, 5, 0), Place(17, 5));
    std::string path = "unchanged";
    EXPECT_EQ(map.FindGeoMapFile("MvGeo.map", path).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(path, "unchanged");
}

// A program's scan of the chassis bridges places their crates before the
// map file is read; without a scan no crate is detected.
TEST_F(GeoMap, TheInstalledBridgeScanPlacesItsCrates)
{
    const auto ini = EmptyIni();
    DDrGeoMapHook::Install([](DDrGeoMap::BusFlags& flags) {
        flags.set(20);
        flags.set(21);
    });
    const DDrGeoMap scanned(*ini);
    DDrGeoMapHook::Install(nullptr);
    EXPECT_EQ(PlaceOf(scanned, 20, 15), Place(2, 121000));
    EXPECT_EQ(PlaceOf(scanned, 22, 12), Place(19, 121000));
    const DDrGeoMap plain(*ini);
    EXPECT_EQ(PlaceOf(plain, 20, 15), Place(2, 20));
}

TEST_F(GeoMap, MapFilePlacesItsModulesOnly)
{
    WriteCurrentMap(GeoMapOneModule("1234"));
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(9, 1));
    EXPECT_EQ(PlaceOf(map, 6, 12), Place(5, 6));
    EXPECT_EQ(PlaceOf(map, 7, 13), Place(4, 7));
}

TEST_F(GeoMap, NumbersMayBeQuotedHexadecimalOrOctal)
{
    WriteCurrentMap("[nbrOfCrates=1][crate1=[nbrModules='1'][module1=[bus=0x10][logicalDevice=\"013\"]"
                    "[geoPosition=3][serNbr=77]]]");
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 16, 11), Place(3, 1));
}

TEST_F(GeoMap, SerialThatIsNoNumberRefusesTheModule)
{
    WriteCurrentMap(GeoMapOneModule("abc"));
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), MORVANE_ERROR_INVALID_GEOMAP_FILE);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(4, 6));
}

TEST_F(GeoMap, MalformedMapsAreInvalidAndKeepWhatWasRead)
{
    const std::string cases[] = {
        "",
        "no brackets at all",
        "[nbrOfCrates='1']",
        "[nbrOfCrates=1.0]",
        "[crate1=[nbrModules=1]]",
        "[nbrOfCrates=1][crate1=[nbrModules=many]]",
        "[nbrOfCrates=2][crate1=[nbrModules=0]]",
        "[nbrOfCrates=1][crate1=[nbrModules=1][module1=[bus=1][logicalDevice=2][geoPosition=3]]]",
        "[nbrOfCrates=1][crate1=[nbrModules=2][module1=[bus=1][logicalDevice=2][geoPosition=3][serNbr=4]]]",
    };
    const auto ini = EmptyIni();
    for (const std::string& text : cases) {
        WriteCurrentMap(text);
        DDrGeoMap map(*ini);
        EXPECT_EQ(map.Load().GetCode(), MORVANE_ERROR_INVALID_GEOMAP_FILE) << text;
    }
    // The first module of the last case was entered before the second failed.
    DDrGeoMap map(*ini);
    EXPECT_EQ(PlaceOf(map, 1, 2), Place(3, 1));
}

TEST_F(GeoMap, SyntaxErrorIsAnExceptionWhileReading)
{
    WriteCurrentMap("[nbrOfCrates=1][crate1=[nbrModules=\"1]]");
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), MORVANE_ERROR_UNKNOWN_ERROR);
}

TEST_F(GeoMap, NoCratesLoadsNothing)
{
    WriteCurrentMap("[nbrOfCrates=0]" + GeoMapOneModule("1").substr(15));
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(4, 6));
}

TEST_F(GeoMap, LaterModuleOfTheSamePlaceWins)
{
    WriteCurrentMap("[nbrOfCrates=2]"
                    "[crate1=[nbrModules=1][module1=[bus=3][logicalDevice=9][geoPosition=5][serNbr=1]]]"
                    "[crate2=[nbrModules=1][module1=[bus=3][logicalDevice=9][geoPosition=6][serNbr=2]]]");
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 3, 9), Place(6, 2));
}

TEST_F(GeoMap, MapFolderOfTheIniFileIsTheFallback)
{
    WriteFolderMap(GeoMapOneModule("1", 6, 13, 9));
    const auto ini = IniNamingTheMapFolder();
    {
        DDrGeoMap map(*ini);
        EXPECT_EQ(PlaceOf(map, 6, 13), Place(9, 1));
        std::string path;
        EXPECT_EQ(map.FindGeoMapFile("MvGeo.map", path).GetCode(), VI_SUCCESS);
        EXPECT_EQ(path, (root / "maps" / "MvGeo.map").string());
    }
    WriteCurrentMap(GeoMapOneModule("1", 6, 13, 11));
    DDrGeoMap map(*ini);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(11, 1));
    std::string path;
    EXPECT_EQ(map.FindGeoMapFile("MvGeo.map", path).GetCode(), VI_SUCCESS);
    EXPECT_EQ(path, "MvGeo.map");
}

// A folder that bears the map's name is no map: the search goes on to the
// folder of the ini file, in the current folder as in that one.
TEST_F(GeoMap, AFolderOfTheMapsNameIsPassedOver)
{
    WriteFolderMap(GeoMapOneModule("1", 6, 13, 9));
    const auto ini = IniNamingTheMapFolder();
    std::filesystem::create_directory(root / "current" / "MvGeo.map");
    ExpectTheMapOfTheIniFolder(*ini);
    std::filesystem::remove(root / "maps" / "MvGeo.map");
    std::filesystem::create_directory(root / "maps" / "MvGeo.map");
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(4, 6));
    std::string path = "unchanged";
    EXPECT_EQ(map.FindGeoMapFile("MvGeo.map", path).GetCode(), MORVANE_ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(path, "unchanged");
}

// A map's name that leads to a device is no map either: /dev/zero was read
// without end. The search goes on to the folder of the ini file.
TEST_F(GeoMap, ALinkOfTheMapsNameToADeviceIsPassedOver)
{
    WriteFolderMap(GeoMapOneModule("1", 6, 13, 9));
    const auto ini = IniNamingTheMapFolder();
    std::filesystem::create_symlink("/dev/zero", root / "current" / "MvGeo.map");
    ExpectTheMapOfTheIniFolder(*ini);
}

// The crates, the modules and their keys are found wherever the lists nest
// them.
TEST_F(GeoMap, CratesModulesAndKeysAreFoundAtAnyDepth)
{
    WriteCurrentMap(
        "[setup=[nbrOfCrates=1]\n[crates=[crate1=[nbrModules=1]\n  [modules=[module1=[where=[bus=6]"
        "[logicalDevice=13]][place=[geoPosition=9]][serNbr=1234]]]]]]\n");
    const auto ini = EmptyIni();
    DDrGeoMap map(*ini);
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(9, 1));

    // A load starts from nothing: the module of a map file that has gone
    // is back at its default place.
    std::filesystem::remove(root / "current" / "MvGeo.map");
    EXPECT_EQ(map.Load().GetCode(), VI_SUCCESS);
    EXPECT_EQ(PlaceOf(map, 6, 13), Place(4, 6));
}

// Every slot of a detected crate, behind its three bridges, and crates
// side by side: each takes three buses, so the next one starts right after.
TEST_F(GeoMap, AdjacentDetectedCratesPlaceEverySlotOfTheCrateTable)
{
    struct Slot
    {
        int32_t position;
        int32_t busOffset;
        int32_t device;
    };
    const Slot slots[] = {{2, 0, 15},  {3, 0, 14},  {4, 0, 13},  {5, 0, 9},   {6, 0, 11},
                          {7, 0, 10},  {8, 1, 4},   {9, 1, 15},  {10, 1, 14}, {11, 1, 13},
                          {12, 1, 9},  {13, 1, 11}, {14, 1, 10}, {15, 2, 4},  {16, 2, 15},
                          {17, 2, 14}, {18, 2, 13}, {19, 2, 12}, {20, 2, 11}, {21, 2, 10}};
    DDrGeoMap::BusFlags flags;
    for (int bus = 0; bus < 6; ++bus) {
        flags.set(static_cast<std::size_t>(bus));
    }
    DDrGeoMap::Entries entries;
    DDrGeoMap::FillListAuto(flags, entries);
    for (const int32_t first : {0, 3}) {
        const int32_t crate = first == 0 ? 121000 : 121001;
        std::size_t count = 0;
        for (int32_t bus = first; bus < first + 3; ++bus) {
            count += entries.count(bus) != 0 ? entries.at(bus).size() : 0;
        }
        EXPECT_EQ(count, 20u) << first;
        for (const Slot& slot : slots) {
            const int32_t bus = first + slot.busOffset;
            ASSERT_EQ(entries.count(bus), 1u) << bus;
            ASSERT_EQ(entries.at(bus).count(slot.device), 1u) << bus << " " << slot.device;
            EXPECT_EQ(entries.at(bus).at(slot.device).position, slot.position) << bus << " " << slot.device;
            EXPECT_EQ(entries.at(bus).at(slot.device).crate, crate) << bus << " " << slot.device;
        }
    }
    EXPECT_EQ(entries.size(), 6u);

    // The last pair of buses the scan can flag, 998 and 999, still starts a
    // crate.
    DDrGeoMap::BusFlags last;
    last.set(998);
    last.set(999);
    DDrGeoMap::Entries lastEntries;
    DDrGeoMap::FillListAuto(last, lastEntries);
    ASSERT_EQ(lastEntries.count(998), 1u);
    EXPECT_EQ(lastEntries.at(998).at(15).crate, 121000);
    EXPECT_EQ(lastEntries.at(1000).at(10).position, 21);
}

TEST_F(GeoMap, DetectedCratesFillTheirSlots)
{
    DDrGeoMap::BusFlags flags;
    flags.set(4);
    flags.set(5);
    flags.set(6);
    flags.set(20);
    flags.set(30);
    flags.set(31);
    DDrGeoMap::Entries entries;
    DDrGeoMap::FillListAuto(flags, entries);
    EXPECT_EQ(entries.at(4).at(15).position, 2);
    EXPECT_EQ(entries.at(4).at(15).crate, 121000);
    EXPECT_EQ(entries.at(5).at(4).position, 8);
    EXPECT_EQ(entries.at(6).at(12).position, 19);
    EXPECT_EQ(entries.at(6).at(10).position, 21);
    EXPECT_EQ(entries.at(30).at(9).crate, 121001);
    EXPECT_EQ(entries.count(20), 0u);
    EXPECT_EQ(entries.at(4).size() + entries.at(5).size() + entries.at(6).size(), 20u);
}

// A machine out of memory while the map file is read, its text as its tree
// and its entries, gets the status of an exception while reading, never the
// exception itself (which the map's constructor would pass on).
TEST_F(GeoMap, RunningOutOfMemoryWhileReadingIsAnExceptionWhileReading)
{
    WriteCurrentMap(GeoMapOneModule("1234"));
    const ViStatus escaped = 1;
    ViStatus status = VI_SUCCESS;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            DDrGeoMap::Entries entries;
            try {
                status = DDrGeoMap::FillListFromFile("MvGeo.map", entries).GetCode();
            } catch (const std::bad_alloc&) {
                status = escaped;
            }
        },
        [&](long number) { EXPECT_EQ(status, MORVANE_ERROR_UNKNOWN_ERROR) << "allocation " << number; });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(status, VI_SUCCESS);
}
