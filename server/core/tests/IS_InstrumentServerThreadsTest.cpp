#include "DiskSpaceHold.h"
#include "IS_Definitions.h"
#include "IS_InstrumentServer.h"
#include "IS_Options.h"
#include "ScriptedIdentity.h"
#include "ScriptedInstrument.h"
#include "ServerFixture.h"

#include <atomic>
#include <thread>
#include <vector>

using IS_InstrumentServerThreadsTest = ServerFixture;

// The state machines reserve disk space, name files and look instruments
// up from their threads while the server's thread appends instruments.
TEST_F(IS_InstrumentServerThreadsTest, MachineThreadsReadWhatTheServerThreadChanges)
{
    // The library makes its option store as it loads, in the host's thread.
    IS_Options::instance();
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    const DiskSpaceHold disk(uint64_t{1} << 40);
    ScriptedIdentity::Record record;
    record.model = "KX996";
    record.serialNumber = 77;
    const ScriptedIdentity identity(record);
    std::atomic<bool> consistent = true;
    std::vector<std::thread> machines;
    constexpr int perThread = 200;
    for (int t = 0; t < 3; ++t) {
        machines.emplace_back([&] {
            for (int k = 0; k < perThread; ++k) {
                server.CheckDiskSpace(QStringLiteral("/data"), 10);
                consistent = consistent && server.GeneratedFileName(identity).endsWith(QStringLiteral("77"));
                const int32_t count = server.NbrInstruments(IS_Definitions::AllClasses);
                if (count > 0) {
                    const IS_InstrumentBase* last = server.InstrumentAt(count - 1);
                    consistent = consistent && last != nullptr && last->InstrumentId() == count - 1;
                }
            }
        });
    }
    for (uint32_t k = 1; k <= 100; ++k) {
        ScriptedIdentity::Record added = record;
        added.handle = k;
        server.AppendInstrument(
            std::make_unique<ScriptedInstrument>(std::make_unique<ScriptedIdentity>(added)));
    }
    for (std::thread& machine : machines) {
        machine.join();
    }
    EXPECT_TRUE(consistent);
    EXPECT_EQ((int64_t{1} << 40) - 3 * perThread * 10 - 10,
              server.CheckDiskSpace(QStringLiteral("/data"), 10));
    EXPECT_EQ(100, server.NbrInstruments(IS_Definitions::AllClasses));
}

// A client renames an instrument in the server's thread while the
// auto-store and the single-shot machines name its files from theirs: each
// name they read is one of the names it had, never one half replaced.
TEST_F(IS_InstrumentServerThreadsTest, FilesNamedFromAMachineThreadWhileTheInstrumentIsRenamed)
{
    IS_Options::instance()->SetValue(QStringLiteral("GeneratedFiles/FilenameFormat"),
                                     QStringLiteral("instrName"));
    IS_InstrumentServer& server = *IS_InstrumentServer::instance();
    ScriptedIdentity::Record record;
    record.model = "KX996";
    record.serialNumber = 78;
    ScriptedIdentity identity(record);
    // One name held in the identity itself, the other too long for that.
    const Z_String shortName("Bench");
    const Z_String longName("Detector_of_the_second_beam_line_upstream");
    identity.SetNameText(shortName);
    std::atomic<bool> renaming = true;
    std::atomic<int> wrong = 0;
    std::thread machine([&] {
        while (renaming) {
            const QString name = server.GeneratedFileName(identity);
            if (name != QLatin1String(shortName.Data()) && name != QLatin1String(longName.Data())) {
                ++wrong;
            }
        }
    });
    for (int k = 0; k < 20000; ++k) {
        identity.SetNameText(k % 2 == 0 ? longName : shortName);
    }
    renaming = false;
    machine.join();
    EXPECT_EQ(0, wrong.load());
}
