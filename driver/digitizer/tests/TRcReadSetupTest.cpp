#include <gtest/gtest.h>

#include "RcSetupTestSupport.h"
#include "TRcReadSetup.h"
#include "TestPartsDesc.h"

namespace read_setup_test {

// A descriptor offering modes 0 and 2; in mode 0 read modes 0 and 1 with
// types by a table, in mode 2 read mode 2 with Int32 only and read mode 3
// without any type. It counts the questions on types.
class ReadDesc : public TestPartsDesc
{
public:
    bool GetAvailableMode(AcqMode mode) const override { return mode == AcqDigitizer || mode == AcqAverager; }
    bool GetReadModeSupported(const AcqMode& mode, const MvReadDataMode& readMode) const override
    {
        return mode == AcqDigitizer ? readMode <= 1 : readMode == 2 || readMode == 3;
    }
    bool GetReadTypeSupported(const AcqMode& mode, const MvReadDataMode& readMode,
                              const MvReadType& readType) const override
    {
        ++typeQuestions;
        if (mode == AcqDigitizer) {
            return readMode == 0 ? readType <= 1 : readMode == 1 && readType == 1;
        }
        return readMode == 2 && readType == 2;
    }

    mutable int32_t typeQuestions = 0;
};

class ReadRig
{
public:
    ReadRig() : acq(list, desc, false, false, RcPublish), read(list, desc, acq, RcPublish) {}

    void Mode(int32_t mode)
    {
        list.SetAttrLong(0, "mode", mode, false);
        acq.Update(false);
    }

    UTlAttrList list{1};
    ReadDesc desc;
    TRcAcqSetup acq;
    TRcReadSetup read;
};

TEST(TRcReadSetup, AvailabilitiesFollowTheCoherentModeAtUpdate)
{
    ReadRig rig;
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadModes"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadTypeStdW"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadTypeSeqW"), (std::vector<int32_t>{1}));
    int32_t first = -1;
    EXPECT_EQ(rig.list.GetAttrLong(0, "availReadTypeSeqW", &first).GetCode(), 0);
    EXPECT_EQ(first, 1);
    EXPECT_TRUE(RcOffered(rig.list, 0, "availReadTypeSeqRawW").empty());

    rig.Mode(2);
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadModes"), (std::vector<int32_t>{0, 1}));
    EXPECT_EQ(rig.read.Update().GetCode(), 0);
    // Read mode 3 is supported, but offers no type.
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadModes"), (std::vector<int32_t>{2}));
    EXPECT_EQ(RcOffered(rig.list, 0, "availReadTypeAvgW"), (std::vector<int32_t>{2}));
    EXPECT_TRUE(RcOffered(rig.list, 0, "availReadTypeGateW").empty());
    EXPECT_EQ(rig.list.GetAttrLong(0, "availReadTypeGateW", &first).GetCode(), 0);
    EXPECT_EQ(first, 0);
}

TEST(TRcReadSetup, SupportFollowsTheLoadedModeAndRefusesNumbersOutOfTheTables)
{
    ReadRig rig;
    rig.acq.SaveSetup();
    EXPECT_TRUE(rig.read.IsSupported(0, 1));
    EXPECT_FALSE(rig.read.IsSupported(0, 2));
    rig.Mode(2);
    rig.read.Update();
    EXPECT_TRUE(rig.read.IsSupported(0, 1));
    EXPECT_FALSE(rig.read.IsSupported(2, 2));
    rig.acq.SaveSetup();
    EXPECT_TRUE(rig.read.IsSupported(2, 2));
    EXPECT_FALSE(rig.read.IsSupported(0, 1));

    const int32_t asked = rig.desc.typeQuestions;
    for (const auto& [mode, type] : {std::pair{0, 5}, std::pair{12, 0}, std::pair{-1, 0}, std::pair{0, -1}}) {
        EXPECT_FALSE(rig.read.IsSupported(mode, type)) << mode << " " << type;
    }
    EXPECT_EQ(rig.desc.typeQuestions, asked);
    rig.read.SaveSetup();
    rig.read.BackAnnotate();
    EXPECT_EQ(&rig.read.Copy(rig.read), &rig.read);
}

TEST(TRcReadSetup, OnlyTheUsersSetupListsItsAttributesAndTheyLeaveWithIt)
{
    UTlAttrList list(1);
    ReadDesc desc;
    TRcAcqSetup acq(list, desc, false, false, RcPrivate);
    {
        TRcReadSetup hidden(list, desc, acq, RcCalibration);
        EXPECT_TRUE(RcOffered(list, 0, "availReadModes").empty());
        TRcReadSetup user(list, desc, acq, RcPublish);
        EXPECT_FALSE(RcOffered(list, 0, "availReadModes").empty());
    }
    int32_t value = 0;
    EXPECT_NE(list.GetAttrLong(0, "availReadTypeStdW", &value).GetCode(), 0);
}

} // namespace read_setup_test
