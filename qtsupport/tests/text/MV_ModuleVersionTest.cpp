#include "MV_ModuleVersion.h"
#include "MV_OsVersion.h"

#include "MissingTool.h"
#include "OsVersionHold.h"
#include "TestFolder.h"
#include "TurkishLocale.h"

#include <QCoreApplication>
#include <QFile>

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>

namespace {

void WriteFile(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

} // namespace

TEST(MV_ModuleVersion, TheBuildGivesOurBinariesTheirVersion)
{
    const QString self = QCoreApplication::applicationFilePath();
    const MV_ModuleVersion version(self);
    EXPECT_EQ(version.FilePath(), self.toUpper());
    EXPECT_EQ(version.FileName(), QStringLiteral("MVQTSUPPORTTESTS"));
    EXPECT_EQ(version.FileVersion(), QStringLiteral(MV_PROJECT_VERSION));
    EXPECT_EQ(version.ProductVersion(), QStringLiteral(MV_PROJECT_VERSION));
    EXPECT_EQ(version.CompanyName(), QStringLiteral("Vornell"));
    EXPECT_EQ(version.ProductName(), QStringLiteral("Morvane"));
    EXPECT_EQ(version.OriginalFilename(), QStringLiteral("MvQtSupportTests"));
    EXPECT_EQ(version.Comments(), QStringLiteral("N/A"));
    EXPECT_EQ(version.Translation(), 0x040904B0u);
}

TEST(MV_ModuleVersion, TranslationTablesAndMissingStrings)
{
    TestFolder folder;
    const QString plain = folder.PathOf(QStringLiteral("plain.so"));
    WriteFile(plain, "ELF");
    const MV_ModuleVersion none(plain);
    for (const QString& text :
         {none.FileVersion(), none.ProductVersion(), none.CompanyName(), none.ProductName(), none.Comments(),
          none.FileDescription(), none.InternalName(), none.LegalCopyright(), none.LegalTrademarks(),
          none.OriginalFilename(), none.PrivateBuild(), none.SpecialBuild()}) {
        EXPECT_EQ(text, QStringLiteral("N/A"));
    }

    const QString noTable = folder.PathOf(QStringLiteral("noTable.so"));
    WriteFile(noTable, "ELF");
    WriteFile(noTable + ".version", "SpecialBuild=Lab\nLegalTrademarks=Morvane\xAE\n");
    const MV_ModuleVersion defaulted(noTable);
    EXPECT_EQ(defaulted.Translation(), 0x040904B0u);
    EXPECT_EQ(defaulted.SpecialBuild(), QStringLiteral("Lab"));
    EXPECT_EQ(defaulted.LegalTrademarks(), QStringLiteral("Morvane\u00AE"));
    EXPECT_EQ(defaulted.FileVersion(), QStringLiteral("N/A"));

    const QString german = folder.PathOf(QStringLiteral("german.so"));
    WriteFile(german, "ELF");
    WriteFile(german + ".version", "Translation=040704E4\nFileVersion=2.1\n");
    MV_ModuleVersion version(german);
    EXPECT_EQ(version.Translation(), 0x040704E4u);
    EXPECT_EQ(version.FileVersion(), QStringLiteral("2.1"));
    // Reading again keeps what the resource no longer holds.
    WriteFile(german + ".version", "Translation=040704e4\nProductVersion=3\n");
    version.Read();
    EXPECT_EQ(version.FileVersion(), QStringLiteral("2.1"));
    EXPECT_EQ(version.ProductVersion(), QStringLiteral("3"));
}

TEST(MV_ModuleVersion, TheFileNameFollowsTheLastSeparator)
{
    EXPECT_EQ(MV_ModuleVersion(QStringLiteral("C:\\Windows\\system32\\kernel32.dll")).FileName(),
              QStringLiteral("KERNEL32.DLL"));
    EXPECT_EQ(MV_ModuleVersion(QStringLiteral("C:\\Program Files/Morvane\\mvdrv4.dll")).FileName(),
              QStringLiteral("MVDRV4.DLL"));
    const MV_ModuleVersion bare(QStringLiteral("libMvISl5.so"));
    EXPECT_EQ(bare.FileName(), QStringLiteral("LIBMVISL5.SO"));
    EXPECT_EQ(bare.FilePath(), QStringLiteral("LIBMVISL5.SO"));
    EXPECT_EQ(bare.FileVersion(), QStringLiteral("N/A"));
}

TEST(MV_OsVersion, ThisMachineHasNoWindowsVersion)
{
    const MV_OsVersion version;
    EXPECT_TRUE(version.Name().isEmpty());
    EXPECT_EQ(version.NtFlag(), -1);
    EXPECT_FALSE(version.IsWindowsNt4());
}

TEST(MV_OsVersion, WindowsVersionsAreNamed)
{
    struct Case
    {
        DWORD platform;
        DWORD major;
        DWORD minor;
        const char* servicePack;
        const char* productType;
        const char* name;
        int nt;
        bool nt4;
    };
    const Case cases[] = {
        {0, 3, 1, "", nullptr, "Microsoft Win32s ", 1, false},
        {1, 4, 0, " C", nullptr, "Microsoft Windows 95 OSR2 ", 0, false},
        {1, 4, 0, " B", nullptr, "Microsoft Windows 95 OSR2 ", 0, false},
        {1, 4, 0, "", nullptr, "Microsoft Windows 95 ", 0, false},
        {1, 4, 10, " A", nullptr, "Microsoft Windows 98 SE ", 0, false},
        {1, 4, 10, " B", nullptr, "Microsoft Windows 98 ", 0, false},
        {1, 4, 90, "", nullptr, "Microsoft Windows Me ", 0, false},
        {1, 5, 0, "", nullptr, "", 0, false},
        {2, 3, 51, "", "WinNT", "Microsoft Windows NT Professional ", 0, false},
        {2, 4, 0, "Service Pack 6", "LANMANNT", "Microsoft Windows NT Server ", 1, true},
        {2, 5, 0, "", "ServerNT", "Microsoft Windows 2000 Advanced Server ", 1, false},
        {2, 5, 1, "", "WINNT", "Microsoft Windows XP Professional ", 1, false},
        {2, 5, 1, "", nullptr, "Microsoft Windows XP ", 1, false},
        {2, 5, 1, "", "Embedded", "Microsoft Windows XP ", 1, false},
        {2, 6, 0, "", "WINNT", "Professional ", 1, false},
    };
    for (const Case& c : cases) {
        OSVERSIONINFOA info{};
        info.dwPlatformId = c.platform;
        info.dwMajorVersion = c.major;
        info.dwMinorVersion = c.minor;
        std::strcpy(info.szCSDVersion, c.servicePack);
        const OsVersionHold hold(info, c.productType != nullptr ? std::optional<std::string>(c.productType)
                                                                : std::nullopt);
        const MV_OsVersion version;
        EXPECT_EQ(version.Name(), QString::fromLatin1(c.name)) << c.name;
        EXPECT_EQ(version.NtFlag(), c.nt) << c.name;
        EXPECT_EQ(version.IsWindowsNt4(), c.nt4) << c.name;
    }
}

// The product type has no letter case in any locale: a Turkish program's
// case tables keep the 'i' of "WinNT" apart from the 'I' of "WINNT".
TEST(MV_OsVersion, TheProductTypeIsNamedInATurkishLocale)
{
    const TurkishLocale turkish;
    if (!turkish.Active()) {
        MV_SKIP_FOR_MISSING_TOOL() << "localedef or the Turkish locale source is missing";
    }
    for (const char* productType : {"WinNT", "winnt"}) {
        OSVERSIONINFOA info{};
        info.dwPlatformId = 2;
        info.dwMajorVersion = 5;
        info.dwMinorVersion = 1;
        const OsVersionHold hold(info, std::optional<std::string>(productType));
        EXPECT_EQ(MV_OsVersion().Name(), QStringLiteral("Microsoft Windows XP Professional ")) << productType;
    }
}
