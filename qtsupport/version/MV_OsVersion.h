#pragma once

#include <QString>

// The name of the running Windows version ("Microsoft Windows XP
// Professional ") and whether it is of the NT family: -1 until read, then 0
// or 1. Where the version cannot be read the name stays empty and the flag
// -1.
class MV_OsVersion
{
public:
    MV_OsVersion();

    void Read();

    const QString& Name() const { return m_name; }
    int NtFlag() const { return m_nt; }
    bool IsWindowsNt4() const;

private:
    void ReadWindows9x(unsigned minor, const char* servicePack);
    void ReadWindowsNt(unsigned major, unsigned minor);

    QString m_name;
    int m_nt;
};
