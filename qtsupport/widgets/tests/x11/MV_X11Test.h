#pragma once

#include "MissingTool.h"

#include <QDir>
#include <QGuiApplication>
#include <QPixmap>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

// These checks need the X11 platform with its key bindings and fonts,
// under an X server (the build runs them under xvfb-run); elsewhere they
// report themselves skipped, or failed where every tool is required.
class MV_X11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        if (QGuiApplication::platformName() != QLatin1String("xcb")) {
            MV_SKIP_FOR_MISSING_TOOL() << "needs an X server: xvfb-run and xauth (platform "
                                       << QGuiApplication::platformName().toStdString() << ")";
        }
    }

    // Writes a picture of a shown widget for a person to look at, into the
    // folder the build names; none named: the picture is not kept.
    static void Screenshot(QWidget& widget, const QString& name)
    {
        widget.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&widget));
        const QPixmap picture = widget.grab();
        ASSERT_FALSE(picture.isNull());
        const QString folder = qEnvironmentVariable("MV_SCREENSHOT_FOLDER");
        if (folder.isEmpty()) {
            return;
        }
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
        ASSERT_TRUE(picture.save(path, "PNG")) << path.toStdString();
        const QImage written(path);
        EXPECT_EQ(written.size(), picture.size()) << path.toStdString();
    }
};
