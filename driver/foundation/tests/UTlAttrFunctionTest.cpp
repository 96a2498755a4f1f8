#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlAttrDoubleFunction.h"
#include "UTlAttrDoubleFunction1.h"
#include "UTlAttrDoubleFunctionChan.h"
#include "UTlAttrLongFunction.h"
#include "UTlAttrLongFunction1.h"
#include "UTlAttrLongFunctionChan.h"
#include "UTlAttrStringFunction.h"
#include "UTlAttrStringFunctionChan.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace attr_function_test {

const UTlAttrA::Consistency UpdateSetup = UTlAttrA::Consistency::UpdateSetup;

struct Selector
{
    int32_t offset;
};

// An owner that publishes its state through function-backed attributes.
class Board
{
public:
    int32_t GetCount() const { return m_count; }
    DDrStatus SetCount(int32_t count)
    {
        m_count = count;
        return count < 0 ? DDrStatus(MORVANE_WARN_SETUP_ADAPTED) : DDrStatus();
    }
    double GetGain(int32_t channel) const { return m_gain + channel; }
    DDrStatus SetGain(int32_t channel, double gain)
    {
        m_gain = gain - channel;
        return DDrStatus();
    }
    int32_t GetShifted(const Selector& selector) const { return m_count + selector.offset; }
    DDrStatus SetShifted(int32_t value, const Selector& selector)
    {
        m_count = value - selector.offset;
        return DDrStatus();
    }
    double GetRatio(const Selector& selector) const { return m_gain * selector.offset; }
    double GetTemperature() const { return 21.5; }
    int32_t GetIndex(int32_t channel) const { return channel * 10; }
    const char* GetVersion() const { return m_version.c_str(); }
    const char* GetLabel(int32_t channel) const { return channel == 1 ? "first" : "other"; }

    std::string m_version = "4.17.5";

private:
    int32_t m_count = 3;
    double m_gain = 1.0;
};

TEST(UTlAttrFunction, GetAndSetGoThroughTheOwner)
{
    Board board;
    UTlAttrLongFunction<Board> count(&board, &Board::GetCount, &Board::SetCount, "m_count",
                                     MvAttrAccessReadWrite, MvAttrCategoryInstrument, MvAttrVisibilityPublic,
                                     0, "count");
    EXPECT_EQ(count.Get(), 3);
    EXPECT_EQ(count.Set(8, UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.GetCount(), 8);
    // The setter's status is the result; the lock is the owner's business.
    count.SetLocked(true);
    EXPECT_EQ(count.Set(-1, UpdateSetup).GetCode(), MORVANE_WARN_SETUP_ADAPTED);
    EXPECT_EQ(count.Get(), -1);
    int32_t out = 0;
    count.AssignVoidPointer(&out);
    EXPECT_EQ(out, -1);
}

TEST(UTlAttrFunction, WithoutSetterTheValueCannotBeWritten)
{
    Board board;
    UTlAttrDoubleFunction<Board> temperature(&board, &Board::GetTemperature, nullptr, "m_temp",
                                             MvAttrAccessReadOnly, MvAttrCategoryInternal,
                                             MvAttrVisibilityPublic, 0, "temperature");
    EXPECT_EQ(temperature.Get(), 21.5);
    EXPECT_EQ(temperature.Set(3.0, UpdateSetup).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
    UTlAttrLongFunctionChan<Board> index(&board, &Board::GetIndex, nullptr, 4, "m_index",
                                         MvAttrAccessReadOnly, MvAttrCategoryChannel, MvAttrVisibilityPublic,
                                         4, "index");
    EXPECT_EQ(index.Get(), 40);
    EXPECT_EQ(index.Set(1, UpdateSetup).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

TEST(UTlAttrFunction, ChannelAndArgumentAreHandedToBothFunctions)
{
    Board board;
    UTlAttrDoubleFunctionChan<Board> gain(&board, &Board::GetGain, &Board::SetGain, 2, "m_gain",
                                          MvAttrAccessReadWrite, MvAttrCategoryChannel,
                                          MvAttrVisibilityPublic, 2, "gain");
    EXPECT_EQ(gain.Get(), 3.0);
    EXPECT_EQ(gain.Set(10.0, UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(gain.Get(), 10.0);

    UTlAttrLongFunction1<Board, Selector> shifted(
        &board, &Board::GetShifted, &Board::SetShifted, Selector{100}, "m_shifted", MvAttrAccessReadWrite,
        MvAttrCategoryInstrument, MvAttrVisibilityPrivate, 0, "shifted");
    EXPECT_EQ(shifted.Get(), 103);
    EXPECT_EQ(shifted.Set(150, UpdateSetup).GetCode(), VI_SUCCESS);
    EXPECT_EQ(board.GetCount(), 50);

    UTlAttrDoubleFunction1<Board, Selector> ratio(&board, &Board::GetRatio, nullptr, Selector{4}, "m_ratio",
                                                  MvAttrAccessReadOnly, MvAttrCategoryInstrument,
                                                  MvAttrVisibilityPrivate, 0, "ratio");
    EXPECT_EQ(ratio.Get(), 32.0);
}

TEST(UTlAttrFunction, StringAttributesWriteAtMost253Characters)
{
    Board board;
    board.m_version = std::string(300, 'v');
    UTlAttrStringFunction<Board> version(&board, &Board::GetVersion, nullptr, "m_versionUserDriver",
                                         MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPublic,
                                         0, "VERSIONUSERDRIVER");
    char buffer[300];
    std::memset(buffer, '#', sizeof buffer);
    version.AssignVoidPointer(buffer);
    EXPECT_EQ(std::strlen(buffer), 253u);
    EXPECT_EQ(buffer[254], '#');

    UTlAttrStringFunctionChan<Board> label(&board, &Board::GetLabel, nullptr, 1, "m_label",
                                           MvAttrAccessReadOnly, MvAttrCategoryChannel,
                                           MvAttrVisibilityPublic, 1, "label");
    EXPECT_STREQ(label.Get(), "first");
}

TEST(UTlAttrFunction, APlaceholderReadsAsEmpty)
{
    UTlAttrLongFunction<Board> count;
    UTlAttrStringFunction<Board> version;
    EXPECT_EQ(count.Get(), 0);
    EXPECT_STREQ(version.Get(), "");
    EXPECT_EQ(count.Set(1, UpdateSetup).GetCode(), MORVANE_ERROR_NOT_SUPPORTED);
}

} // namespace attr_function_test
