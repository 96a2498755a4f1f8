#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "DDrBoard.h"
#include "DDrGeoMap.h"
#include "DDrManager.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "TestFamilies.h"

namespace {

std::string OneModuleMap(int32_t bus, int32_t device, int32_t position)
{
    return "[nbrOfCrates=1]\n[crate1=[nbrModules=1]\n  [module1=[bus=" + std::to_string(bus) +
           "][logicalDevice=" + std::to_string(device) + "][geoPosition=" + std::to_string(position) +
           "][serNbr=1234]]]\n";
}

// The manager is made in a fresh current folder whose ini file names a second
// folder as "GEOMAPPATH="; the folder is left, and removed, only after the
// manager is gone.
class ManagerGeoFolders
{
public:
    ManagerGeoFolders()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "mvmgrgeoXXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            return;
        }
        m_root = pattern;
        std::filesystem::create_directory(m_root / "current");
        std::filesystem::create_directory(m_root / "maps");
        m_previous = std::filesystem::current_path();
        std::filesystem::current_path(m_root / "current");
        Write(m_root / "current" / "MvDrv4.ini", "GEOMAPPATH=" + (m_root / "maps").string() + "\n");
    }
    ~ManagerGeoFolders()
    {
        if (!m_root.empty()) {
            std::filesystem::current_path(m_previous);
            std::error_code ignored;
            std::filesystem::remove_all(m_root, ignored);
        }
    }
    ManagerGeoFolders(const ManagerGeoFolders&) = delete;
    ManagerGeoFolders& operator=(const ManagerGeoFolders&) = delete;

    bool IsValid() const { return !m_root.empty(); }
    void WriteCurrentMap(const std::string& text) const { Write(m_root / "current" / "MvGeo.map", text); }
    void WriteFolderMap(const std::string& text) const { Write(m_root / "maps" / "MvGeo.map", text); }

private:
    static void Write(const std::filesystem::path& path, const std::string& text)
    {
        std::ofstream(path, std::ios::binary) << text;
    }

    std::filesystem::path m_root;
    std::filesystem::path m_previous;
};

class ManagerGeoMap : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_folders.IsValid());
        m_mapped = TestFamilies::AddModule("KX823", 1234, 6, 13);
        m_unmapped = TestFamilies::AddModule("KX823", 1235, 6, 12);
    }

    static DDrBoard* BoardOf(const TestDevice* device)
    {
        return DDrMgr()->GetBoardList().GetBoards().at(device->GetDeviceNb());
    }

    static void Discover()
    {
        int32_t count = 0;
        ASSERT_EQ(0, DDrMgr()->GetNbrOf(DDrInstrList::InterfaceDigitizer, &count).GetCode());
        ASSERT_EQ(2, count);
    }

    // Declared first: the folders outlive the manager that the families delete.
    ManagerGeoFolders m_folders;
    TestFamilies m_families;
    TestDevice* m_mapped = nullptr;
    TestDevice* m_unmapped = nullptr;
};

TEST_F(ManagerGeoMap, BoardsTakeTheirPlaceFromTheMapOfTheIniFolder)
{
    m_folders.WriteFolderMap(OneModuleMap(6, 13, 9));
    Discover();
    EXPECT_TRUE(DDrMgr()->GetGeoMap().HasBeenLoaded());
    EXPECT_EQ(9, BoardOf(m_mapped)->GetPosInCrate());
    EXPECT_EQ(1, BoardOf(m_mapped)->GetCrateNbr());
    EXPECT_EQ(5, BoardOf(m_unmapped)->GetPosInCrate());
    EXPECT_EQ(6, BoardOf(m_unmapped)->GetCrateNbr());

    DDrInstrId identifier;
    EXPECT_EQ(0,
              DDrMgr()
                  ->IdentifyDDr(DDrInstrList::InterfaceDigitizer, "PXI0::CHASSIS1::SLOT9::INSTR", &identifier)
                  .GetCode());
    EXPECT_EQ(m_mapped->GetDeviceNb() + 1, identifier.GetId());
    EXPECT_EQ(MORVANE_ERROR_INTERNAL_DEVICENO_INVALID,
              DDrMgr()
                  ->IdentifyDDr(DDrInstrList::InterfaceDigitizer, "PXI0::CHASSIS6::SLOT4::INSTR", &identifier)
                  .GetCode());
}

TEST_F(ManagerGeoMap, TheCurrentFolderWinsAndTheMapIsReadWhenTheManagerIsMade)
{
    m_folders.WriteFolderMap(OneModuleMap(6, 13, 9));
    m_folders.WriteCurrentMap(OneModuleMap(6, 13, 11));
    Discover();
    EXPECT_EQ(11, BoardOf(m_mapped)->GetPosInCrate());

    // A map written later reaches the boards only through a new manager.
    m_folders.WriteCurrentMap(OneModuleMap(6, 12, 3));
    EXPECT_EQ(11, BoardOf(m_mapped)->GetPosInCrate());
    EXPECT_EQ(0, DDrMgr()->CloseAll(DDrInstrList::InterfaceGeneric).GetCode());
    EXPECT_EQ(0, DDrMgrDelete().GetCode());
    m_mapped = TestFamilies::AddModule("KX823", 1234, 6, 13);
    m_unmapped = TestFamilies::AddModule("KX823", 1235, 6, 12);
    Discover();
    EXPECT_EQ(4, BoardOf(m_mapped)->GetPosInCrate());
    EXPECT_EQ(3, BoardOf(m_unmapped)->GetPosInCrate());
    EXPECT_EQ(1, BoardOf(m_unmapped)->GetCrateNbr());
}

TEST_F(ManagerGeoMap, ACorruptMapKeepsTheDefaultPlaces)
{
    std::string map = OneModuleMap(6, 13, 9);
    map.replace(map.find("1234"), 4, "abc");
    m_folders.WriteCurrentMap(map);
    Discover();
    EXPECT_TRUE(DDrMgr()->GetGeoMap().HasBeenLoaded());
    EXPECT_EQ(4, BoardOf(m_mapped)->GetPosInCrate());
    EXPECT_EQ(6, BoardOf(m_mapped)->GetCrateNbr());
}

} // namespace
