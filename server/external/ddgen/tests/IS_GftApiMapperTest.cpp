#include "DDGenFixture.h"
#include "IS_GftApiMapper.h"
#include "IS_InstrumentServer.h"
#include "IS_Status.h"
#include "ProgramStartedFrom.h"

#include <QFile>
#include <QTemporaryDir>

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

namespace {

class IS_GftApiMapperTest : public DDGenFixture
{
protected:
    // A fresh loader over the current script; gives it.
    IS_GftApiMapper* Reload()
    {
        IS_GftApiMapper::DeleteInstance();
        return IS_GftApiMapper::instance();
    }
    void TearDown() override
    {
        IS_GftApiMapper::DeleteInstance();
        DDGenFixture::TearDown();
    }
};

const char* const AllFunctions[] = {
    "Gft1208ApiVersion",      "GftErrorString",        "Gft1208DeviceList",      "Gft1208DeviceListFree",
    "Gft1208DeviceOpen",      "Gft1208DeviceClose",    "Gft1208Start",           "Gft1208Stop",
    "Gft1208CrRead",          "Gft1208DefaultsRead",   "Gft1208IsArmed",         "Gft1208VrRead",
    "Gft1208StatRead",        "Gft1208AmpRead",        "Gft1208AmpWrite",        "Gft1208FrequencyRead",
    "Gft1208FrequencyWrite",  "Gft1208ModeRead",       "Gft1208ModeWrite",       "Gft1208TrigModeRead",
    "Gft1208TrigModeWrite",   "Gft1208TrigCmdRead",    "Gft1208TrigCmdWrite",    "Gft1208TrigInputRead",
    "Gft1208TrigInputWrite",  "Gft1208TrigOutputRead", "Gft1208TrigOutputWrite", "Gft1208TrigSourceRead",
    "Gft1208TrigSourceWrite", "Gft1208DelayRead",      "Gft1208DelayWrite",      "Gft1208WidthRead",
    "Gft1208WidthWrite",      "Gft1208TrigRead",       "Gft1208TrigWrite",
};

TEST_F(IS_GftApiMapperTest, FindsTheLinkedLibraryAndListsItsDevices)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}, {12, GFT_BOARD_GFT1208, 0, 1, "host"}});
    IS_GftApiMapper* api = Reload();
    ASSERT_TRUE(api->IsUsable());
    ASSERT_EQ(api->DeviceCount(), 2u);
    EXPECT_EQ(api->Device(1)->serialNumber, 12u);
    EXPECT_EQ(api->Device(2), nullptr);
    EXPECT_TRUE(TakeLines().isEmpty());
}

TEST_F(IS_GftApiMapperTest, EachMissingFunctionLeavesItUnusable)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    EXPECT_EQ(std::size(AllFunctions), 35u);
    for (const char* dropped : AllFunctions) {
        IS_GftApiMapper::SetSeam({false, [dropped](const char* name, QFunctionPointer found) {
                                      return std::string(name) == dropped ? nullptr : found;
                                  }});
        EXPECT_FALSE(Reload()->IsUsable()) << dropped;
        EXPECT_EQ(Messages(TakeLines(), QStringLiteral("GftApi")),
                  QStringList{QStringLiteral("At least one function cannot be resolved in GftApi!")})
            << dropped;
    }
}

TEST_F(IS_GftApiMapperTest, VersionsFromOnePointThreeAreAccepted)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    struct Case
    {
        int32_t version;
        int32_t revision;
        bool usable;
    };
    for (const Case& item : {Case{1, 3, true}, Case{1, 2, false}, Case{2, 0, true}, Case{0, 13, true}}) {
        GftSimulation::SetApiVersion(item.version, item.revision);
        EXPECT_EQ(Reload()->IsUsable(), item.usable) << item.version << "." << item.revision;
        const QStringList expected =
            item.usable ? QStringList{}
                        : QStringList{QStringLiteral("Unsupported version/revision of GftApi!")};
        EXPECT_EQ(Messages(TakeLines(), QStringLiteral("GftApi")), expected);
    }
    GftSimulation::SetFailure(0, "Gft1208ApiVersion", 1005);
    EXPECT_FALSE(Reload()->IsUsable());
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("GftApi")),
              QStringList{QStringLiteral("Unable to get the version/revision of GftApi!")});
}

TEST_F(IS_GftApiMapperTest, NoLibraryOrNoDeviceIsQuietAndDetectsNothing)
{
    GftSimulation::SetDevices({});
    EXPECT_FALSE(Reload()->IsUsable());
    IS_GftApiMapper::SetSeam({true, nullptr});
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    EXPECT_FALSE(Reload()->IsUsable());
    EXPECT_TRUE(TakeLines().isEmpty());
    IS_GftApiMapper::DeleteInstance();
    IS_InstrumentServer* server = IS_InstrumentServer::instance();
    server->DetectInstruments();
    EXPECT_EQ(server->NbrInstruments(7), 0);
    const QStringList lines = TakeLines();
    EXPECT_TRUE(Messages(lines, QStringLiteral("Digital Delay Generator")).isEmpty())
        << lines.join(QLatin1Char('\n')).toStdString();
}

TEST_F(IS_GftApiMapperTest, CheckResultReportsFailuresWithTheLibraryText)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    IS_GftApiMapper* api = Reload();
    EXPECT_EQ(api->CheckResult(QStringLiteral("Gft1208Stop:"), GFT_SUCCESS), GFT_SUCCESS);
    EXPECT_TRUE(TakeLines().isEmpty());
    EXPECT_EQ(api->CheckResult(QStringLiteral("Gft1208Stop:"), 1005), 1005);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Gft1208Stop")),
              QStringList{QStringLiteral("Gft1208Stop: 1005: Device not responding")});
}

// A device list the library fails to give is said, with the library's
// text: the server otherwise starts without its delay generators and no
// word of why.
TEST_F(IS_GftApiMapperTest, AFailedDeviceListIsReportedAndListsNothing)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    GftSimulation::SetFailure(0, "Gft1208DeviceList", 1005);
    IS_GftApiMapper* api = Reload();
    EXPECT_FALSE(api->IsUsable());
    EXPECT_EQ(api->DeviceCount(), 0u);
    EXPECT_EQ(api->Device(0), nullptr);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Gft1208DeviceList")),
              QStringList{QStringLiteral("Gft1208DeviceList: 1005: Device not responding")});
}

TEST_F(IS_GftApiMapperTest, DeletingGivesTheListBackAndKeepsTheLibraryLoaded)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    IS_GftApiMapper* api = Reload();
    GftDeviceRecord* list = const_cast<GftDeviceRecord*>(api->Device(0));
    IS_GftApiMapper::DeleteInstance();
    EXPECT_FALSE(IS_GftApiMapper::Exists());
    EXPECT_NE(Gft1208DeviceListFree(list), GFT_SUCCESS) << "the loader gave the list back";
    QLibrary library(QStringLiteral("GftApi"));
    EXPECT_TRUE(library.load());
    EXPECT_TRUE(library.isLoaded());
}

TEST_F(IS_GftApiMapperTest, ALibraryInTheWorkingFolderIsNotLoaded)
{
    // A program started by its bare name from the path: its own folder is
    // not the working one, where any file of the library's name may lie.
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    Dl_info library{};
    ASSERT_NE(dladdr(reinterpret_cast<const void*>(&Gft1208ApiVersion), &library), 0);
    ASSERT_TRUE(
        QFile::copy(QFile::decodeName(library.dli_fname), folder.filePath(QStringLiteral("libGftApi.so"))));
    {
        const ProgramStartedFrom started(folder.path());
        Reload();
    }
    EXPECT_FALSE(ProgramStartedFrom::MapsFileOf(folder.path()));
}

} // namespace

// Every code but GFT_SUCCESS is a failure of the call, also one the library
// never gives: 0 would read as the callers' success.
TEST_F(IS_GftApiMapperTest, CheckedGivesZeroForSuccessAloneAndReportsEveryOtherCode)
{
    GftSimulation::SetDevices({{11, GFT_BOARD_GFT1208, 0, 0, ""}});
    IS_GftApiMapper* api = Reload();
    EXPECT_EQ(api->Checked("Gft1208Stop", GFT_SUCCESS), 0);
    EXPECT_TRUE(TakeLines().isEmpty());
    EXPECT_EQ(api->Checked("Gft1208Stop", 1005), 1005);
    EXPECT_EQ(api->Checked("Gft1208Stop", -7), -7);
    EXPECT_EQ(api->Checked("Gft1208Stop", 0), IS_Status::GeneratorCodeUnknown);
    EXPECT_EQ(Messages(TakeLines(), QStringLiteral("Gft1208Stop")),
              (QStringList{QStringLiteral("Gft1208Stop: 1005: Device not responding"),
                           QStringLiteral("Gft1208Stop: -7: Unknown error"),
                           QStringLiteral("Gft1208Stop: 0: Unknown error")}));
}
