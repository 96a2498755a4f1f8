#include "MVP_FileStorageHDF5.h"
#include "MVP_WaveformFileSummary.h"

#include "DigitizerTestFile.h"
#include "StartedProgram.h"
#include "TestFolder.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace {

// What this process holds open while the child starts; the holder closes
// the file when it goes.
struct Holder
{
    const char* name;
    std::function<std::shared_ptr<void>(const DigitizerTestFile&, const QString&)> open;
};

std::shared_ptr<void> Writing(const DigitizerTestFile& file, const QString& path)
{
    auto storage = std::make_shared<MVP_FileStorageHDF5>(path, true);
    EXPECT_TRUE(storage->IsOpen());
    EXPECT_EQ(storage->WriteHeader(QStringLiteral("SN1234"), static_cast<int>(file.channels.size()), 1,
                                   file.Descriptor(file.channels.front(), 1)),
              QString());
    for (const int channel : file.channels) {
        EXPECT_EQ(storage->WriteChannelHeader(channel, file.Descriptor(channel, 1)), QString());
        EXPECT_EQ(file.WriteChannel(*storage, 1, channel), QString());
    }
    return storage;
}

std::shared_ptr<void> Reading(const DigitizerTestFile& file, const QString& path)
{
    file.Write(path);
    auto storage = std::make_shared<MVP_FileStorageHDF5>(path, false);
    EXPECT_TRUE(storage->IsOpen());
    return storage;
}

std::shared_ptr<void> Summarising(const DigitizerTestFile& file, const QString& path)
{
    file.Write(path);
    auto summary = std::make_shared<MVP_WaveformFileSummary>();
    EXPECT_EQ(summary->Open(path), QString());
    return summary;
}

} // namespace

// A file this process has closed is its own again, whatever programs it
// started while the file was open still run: a new writer over it (the
// next shot into the same name) and a reader of it open. HDF5 locks the
// files it opens, and a child that inherited the descriptor kept the lock
// after this process let the file go.
TEST(MVP_FileStorageHDF5, AFileClosedWhileAProgramStartedMeanwhileRunsOpensAgain)
{
    const Holder holders[] = {
        {"writer", &Writing},
        {"reader", &Reading},
        {"summary", &Summarising},
    };
    for (const Holder& holder : holders) {
        for (const bool rewrite : {true, false}) {
            SCOPED_TRACE(std::string(holder.name) + (rewrite ? ", then a writer" : ", then a reader"));
            const TestFolder folder;
            const QString path = folder.PathOf(QStringLiteral("shot.h5"));
            DigitizerTestFile file;
            file.acquisitions = 1;
            std::shared_ptr<void> held = holder.open(file, path);
            const StartedProgram child;
            ASSERT_TRUE(child.IsRunning());
            held.reset();
            if (rewrite) {
                MVP_FileStorageHDF5 again(path, true);
                EXPECT_TRUE(again.IsOpen());
            } else {
                MVP_FileStorageHDF5 again(path, false);
                EXPECT_TRUE(again.IsOpen());
            }
        }
    }
}
