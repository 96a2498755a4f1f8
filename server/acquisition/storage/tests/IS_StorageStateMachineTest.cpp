#include "IS_StorageStateMachine.h"

#include <gtest/gtest.h>

TEST(IS_StorageStateMachineNames, StatesHaveTheirNames)
{
    EXPECT_EQ(QStringLiteral("stopped"), IS_StorageStateMachine::StorageStateName(0));
    EXPECT_EQ(QStringLiteral("storage complete"), IS_StorageStateMachine::StorageStateName(6));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(7));
    EXPECT_EQ(QStringLiteral("unknown state"), IS_StorageStateMachine::StorageStateName(-1));
}
