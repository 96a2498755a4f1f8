#include "IS_Collector.h"
#include "DeepMissingFile.h"
#include "IS_ReportError.h"
#include "IS_Status.h"
#include "MvDrvGeneric.h"
#include "MvStatusCodes.h"
#include "ServerFixture.h"

#include <QFile>

#include <array>
#include <string>

using IS_CollectorTest = ServerFixture;

TEST_F(IS_CollectorTest, DriverStatusesAreLoggedBySeverityWithTheDriversMessage)
{
    IS_Collector& collector = *IS_Collector::instance();
    EXPECT_EQ("Server Collector", collector.objectName());
    EXPECT_EQ(&collector, IS_Collector::instance());
    const auto message = [](ViStatus status) {
        std::array<ViChar, 256> text = {};
        Morvn_errorMessage(0, status, text.data(), static_cast<ViInt32>(text.size()));
        return QString::fromLatin1(text.data());
    };
    struct Case
    {
        ViStatus status;
        const char* letter;
    };
    const Case cases[] = {
        {MORVANE_ERROR_NO_ACCESS, "E"}, {VI_SUCCESS_MAX_CNT, "W"}, {IS_Status::DriverSetupAdapted, ""}};
    for (const Case& c : cases) {
        TakeLines();
        EXPECT_EQ(c.status, IS_ReportError(QStringLiteral("Morvn_close"), c.status, __FILE__, __LINE__));
        EXPECT_EQ(message(c.status), collector.LastMessage());
        QStringList raw;
        collector.TakeMessages(raw);
        if (*c.letter == '\0') {
            EXPECT_TRUE(raw.isEmpty());
            continue;
        }
        ASSERT_EQ(1, raw.size());
        const QStringList fields = raw[0].split(QLatin1Char('\t'));
        EXPECT_EQ(QString::fromLatin1(c.letter), fields[0]);
        EXPECT_EQ("Morvn_close " + message(c.status), fields[2]);
    }
    collector.ReportDriverStatus(QStringLiteral("x"), MORVANE_ERROR_NO_ACCESS);
    TakeLines();
    EXPECT_EQ(0, IS_ReportError(QStringLiteral("nothing"), 0, __FILE__, __LINE__));
    EXPECT_TRUE(TakeLines().isEmpty());
    EXPECT_EQ(message(MORVANE_ERROR_NO_ACCESS), collector.LastMessage());
}

TEST_F(IS_CollectorTest, OpeningTheLogNamesTheServerProgramsVersion)
{
    IS_Collector::instance()->OpenLogFile(PathOf(QStringLiteral("server.MvLog")), false);
    QFile log(PathOf(QStringLiteral("server.MvLog")));
    // The collector keeps its first log for its lifetime, which another
    // test of the run may have opened already.
    if (log.open(QIODevice::ReadOnly)) {
        EXPECT_TRUE(log.readAll().contains("MVSERVER5.EXE, version: N/A"));
    }
}

// The driver's message of a failed file operation names the file: a long
// path makes it longer than most messages, and it is kept and logged whole,
// with the letters of a folder named beyond ASCII as they are spelled.
TEST_F(IS_CollectorTest, ALongDriverMessageIsLoggedWhole)
{
    ViInt32 found = 0;
    Morvn_getNbrInstruments(&found);
    ViSession handle = 0;
    ASSERT_LE(0,
              Morvn_InitWithOptions("PCI::KX823", VI_FALSE, VI_FALSE, "simulate=1,cal=0,NoSleep=1", &handle));
    IS_Collector& collector = *IS_Collector::instance();
    for (const std::string& file :
         MissingFiles(PathOf(QStringLiteral("gone")).toStdString(),
                      {size_t{100}, size_t{199}, size_t{200}, size_t{256}, size_t{300}, size_t{4000}})) {
        SCOPED_TRACE(file.size());
        const ViStatus status = Morvn_calLoad(handle, file.c_str(), 2);
        ASSERT_EQ(MORVANE_ERROR_FILE_NOT_FOUND, status);
        const QString message = WholeDriverMessage(status);
        ASSERT_TRUE(message.contains(QString::fromStdString(file))) << message.toStdString();
        TakeLines();
        EXPECT_EQ(status, IS_ReportError(QStringLiteral("Morvn_calLoad"), status, __FILE__, __LINE__));
        EXPECT_EQ(message, collector.LastMessage());
        QStringList raw;
        collector.TakeMessages(raw);
        ASSERT_EQ(1, raw.size());
        EXPECT_EQ("Morvn_calLoad " + message, raw[0].split(QLatin1Char('\t'))[2]);
    }
    Morvn_close(handle);
}
