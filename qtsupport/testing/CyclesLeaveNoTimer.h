#pragma once

#include <QAbstractEventDispatcher>

#include <functional>

#include <gtest/gtest.h>

// Runs a host's cycle three times and expects the last two to leave the
// thread's event dispatcher with as many objects as the first left it: a
// single-shot timer made for one call lives there until it fires, so a
// cycle that ends its object first, in a host that runs no event loop,
// would leave one more each time. The first cycle may make what lives on.
inline void ExpectCyclesLeaveNoTimer(const std::function<void()>& cycle)
{
    ASSERT_NO_FATAL_FAILURE(cycle());
    const QAbstractEventDispatcher* dispatcher = QAbstractEventDispatcher::instance();
    ASSERT_NE(dispatcher, nullptr);
    const qsizetype before = dispatcher->children().size();
    ASSERT_NO_FATAL_FAILURE(cycle());
    ASSERT_NO_FATAL_FAILURE(cycle());
    EXPECT_EQ(dispatcher->children().size(), before);
}
