#pragma once

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>
#include <QtGlobal>

// The temporary folder of a test's child processes (death tests), for as
// long as it lives: a child that ends with _Exit skips the removal of the
// temporary folders it made, and those then lie in this one, which goes
// with the test.
class ChildTempFolder
{
public:
    ChildTempFolder() : m_had(qEnvironmentVariableIsSet("TMPDIR")), m_previous(qgetenv("TMPDIR"))
    {
        qputenv("TMPDIR", QFile::encodeName(m_folder.path()));
    }
    ~ChildTempFolder()
    {
        if (m_had) {
            qputenv("TMPDIR", m_previous);
        } else {
            qunsetenv("TMPDIR");
        }
    }
    ChildTempFolder(const ChildTempFolder&) = delete;
    ChildTempFolder& operator=(const ChildTempFolder&) = delete;

    bool IsValid() const { return m_folder.isValid(); }

private:
    // Made first, in the temporary folder the test itself has.
    QTemporaryDir m_folder;
    bool m_had;
    QByteArray m_previous;
};
