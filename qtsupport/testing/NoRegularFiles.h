#pragma once

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <sys/stat.h>

// Two paths in a test's folder that name no regular file: a pipe no writer
// opens ("pipe" and the suffix) and a folder ("folder" and the suffix). A
// reader that opens either as a file must neither wait for a writer nor
// read a folder as data.
inline QStringList NoRegularFiles(const QString& folder, const QString& suffix)
{
    const QString pipe = QDir(folder).filePath(QStringLiteral("pipe") + suffix);
    EXPECT_EQ(0, ::mkfifo(QFile::encodeName(pipe).constData(), 0600));
    const QString inner = QDir(folder).filePath(QStringLiteral("folder") + suffix);
    EXPECT_TRUE(QDir().mkdir(inner));
    return {pipe, inner};
}
