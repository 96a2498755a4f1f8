#pragma once

#include "QtPrinters.h"

#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// A fresh temporary folder for the files of one test, removed after it.
class TestFolder
{
public:
    TestFolder() : m_folder(QDir::tempPath() + QStringLiteral("/MvQtSupportFiles.XXXXXX"))
    {
        EXPECT_TRUE(m_folder.isValid());
    }

    QString PathOf(const QString& name) const { return m_folder.filePath(name); }
    QString Path() const { return m_folder.path(); }

private:
    QTemporaryDir m_folder;
};
