#include "MvSCl4.h"

#include "QtPrinters.h"
#include "TestFolder.h"

#include <QApplication>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

namespace {

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(MvSCl4Test, StartRefusesASecondStartAndKeepsTheHostsApplication)
{
    TestFolder folder;
    QCoreApplication* host = QCoreApplication::instance();
    ASSERT_NE(host, nullptr);
    const QByteArray base = folder.Path().toLatin1();
    EXPECT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Initialize(base.constData()), MVSC_ERR_ALREADY_INITIALISED);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(QCoreApplication::instance(), host);
    const QString log = folder.PathOf(QStringLiteral("MvSC_.MvLog"));
    EXPECT_TRUE(Contents(log).contains("General/SystemConfiguration/UseLastConfiguration"));
    EXPECT_TRUE(QFileInfo::exists(folder.PathOf(QStringLiteral("CustomCounterDisplay_22x22.xpm"))));
}

TEST(MvSCl4Test, EndingALibraryThatIsNotStartedLeavesTheLastLog)
{
    TestFolder folder;
    const QByteArray base = folder.Path().toLatin1();
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    ASSERT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    const QString log = folder.PathOf(QStringLiteral("MvSC_.MvLog"));
    const QByteArray written = Contents(log);
    ASSERT_FALSE(written.isEmpty());
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
    EXPECT_EQ(Contents(log), written);
    // A new start writes a new log.
    ASSERT_EQ(MvSC_Initialize(base.constData()), MVSC_SUCCESS);
    EXPECT_EQ(MvSC_Exit(), MVSC_SUCCESS);
}
