#include "MvSCl4.h"
#include "SC_Identity.h"
#include "SC_IdentityRecord.h"

#include "FailingAllocations.h"
#include "Z_Property.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

TEST(SC_IdentityRecordTest, FillsEveryFieldAndCutsALongModelToThirtyOneCharactersAndTheZero)
{
    const std::string thirtyOne(31, 'M');
    struct Case
    {
        std::string model;
        std::string delivered;
    };
    const Case cases[] = {
        {"KX823", "KX823"},
        {"", ""},
        {thirtyOne, thirtyOne},
        {thirtyOne + "X", thirtyOne},
        {thirtyOne + "XYZ-long-model-text", thirtyOne},
    };
    for (const Case& entry : cases) {
        const std::string text =
            "[identity=[sn=77][bus=3][logicalDevice=4][posInCrate=5][crateNumber=6][class=1]"
            "[model=\"" +
            entry.model + "\"][channels=8][modules=2][totExtTr=-1][confExtTr=9]]";
        const std::unique_ptr<Z_Property> tree = Z_Property::FromText(text.c_str());
        ASSERT_NE(tree, nullptr);
        const SC_Identity identity(*tree);
        MvSC_Identity record;
        std::memset(&record, 0x5A, sizeof record);
        SC_IdentityRecord::Fill(identity, 11, 12, record);
        EXPECT_EQ(std::string(record.model), entry.delivered);
        // The rest of the field holds zeros, not what the caller left there.
        for (size_t at = entry.delivered.size(); at < sizeof record.model; ++at) {
            EXPECT_EQ(record.model[at], '\0') << entry.model << " at " << at;
        }
        EXPECT_EQ(record.index, 11);
        EXPECT_EQ(record.id, 12);
        EXPECT_EQ(record.instrumentClass, 1);
        EXPECT_EQ(record.serialNumber, 77);
        EXPECT_EQ(record.bus, 3);
        EXPECT_EQ(record.logicalDevice, 4);
        EXPECT_EQ(record.posInCrate, 5);
        EXPECT_EQ(record.crateNumber, 6);
        EXPECT_EQ(record.channels, 8);
        EXPECT_EQ(record.modules, 2);
        EXPECT_EQ(record.totExtTr, 0xFFFFFFFFu);
        EXPECT_EQ(record.confExtTr, 9);
    }
}

TEST(SC_IdentityRecordTest, AFillThatRunsOutOfMemoryLeavesTheRecordAsItWas)
{
    const std::unique_ptr<Z_Property> tree =
        Z_Property::FromText("[identity=[sn=77][bus=3][logicalDevice=4][posInCrate=5][crateNumber=6][class=1]"
                             "[model=\"KX823\"][channels=8][modules=2][totExtTr=3][confExtTr=9]]");
    ASSERT_NE(tree, nullptr);
    const SC_Identity identity(*tree);
    MvSC_Identity before;
    std::memset(&before, 0x5A, sizeof before);
    MvSC_Identity record = before;
    const long failures = failing_allocations::EachAllocationFailing(
        [&] {
            record = before;
            SC_IdentityRecord::Fill(identity, 11, 12, record);
        },
        [&](long number) {
            EXPECT_EQ(std::memcmp(&record, &before, sizeof record), 0) << "allocation " << number;
        });
    EXPECT_GT(failures, 0);
    EXPECT_EQ(record.index, 11);
    EXPECT_EQ(record.serialNumber, 77);
    EXPECT_EQ(std::string(record.model), "KX823");
}
