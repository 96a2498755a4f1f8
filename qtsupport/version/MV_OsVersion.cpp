#include "MV_OsVersion.h"

#include "Win32Api.h"
#include "Z_CLocaleScope.h"

#include <strings.h>

namespace {

enum Platform : DWORD
{
    Win32s = 0,
    Windows9x = 1,
    WindowsNt = 2
};

// The product type of an NT installation, empty when it cannot be read.
QString ProductTypeSuffix()
{
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\CurrentControlSet\\Control\\ProductOptions", 0,
                      KEY_QUERY_VALUE, &key) != ERROR_SUCCESS) {
        return {};
    }
    // One byte more than the value may fill keeps the text terminated.
    char productType[81] = {};
    DWORD size = 80;
    const LONG status =
        RegQueryValueExA(key, "ProductType", nullptr, nullptr, reinterpret_cast<LPBYTE>(productType), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS) {
        return {};
    }
    // Letter case is ignored as in the "C" locale: the one a Qt host takes
    // from the user may be Turkish, whose 'i' of "WinNT" is no 'I'.
    const locale_t c = Z_CLocaleScope::CLocale();
    if (strcasecmp_l(productType, "WINNT", c) == 0) {
        return QStringLiteral("Professional ");
    }
    if (strcasecmp_l(productType, "LANMANNT", c) == 0) {
        return QStringLiteral("Server ");
    }
    if (strcasecmp_l(productType, "SERVERNT", c) == 0) {
        return QStringLiteral("Advanced Server ");
    }
    return {};
}

} // namespace

MV_OsVersion::MV_OsVersion() : m_nt(-1)
{
    Read();
}

void MV_OsVersion::Read()
{
    OSVERSIONINFOA info{};
    info.dwOSVersionInfoSize = sizeof info;
    if (GetVersionExA(&info) == FALSE) {
        return;
    }
    m_name.clear();
    m_nt = 1;
    switch (info.dwPlatformId) {
    case Win32s:
        m_name = QStringLiteral("Microsoft Win32s ");
        break;
    case Windows9x:
        m_nt = 0;
        if (info.dwMajorVersion == 4) {
            ReadWindows9x(info.dwMinorVersion, info.szCSDVersion);
        }
        break;
    case WindowsNt:
        ReadWindowsNt(info.dwMajorVersion, info.dwMinorVersion);
        m_nt = info.dwMajorVersion < 4 ? 0 : 1;
        break;
    default:
        break;
    }
}

bool MV_OsVersion::IsWindowsNt4() const
{
    return m_nt == 1 && m_name.contains(QStringLiteral("Microsoft Windows NT "));
}

void MV_OsVersion::ReadWindows9x(unsigned minor, const char* servicePack)
{
    const char release = servicePack[0] != '\0' ? servicePack[1] : '\0';
    if (minor == 0) {
        m_name = QStringLiteral("Microsoft Windows 95 ");
        if (release == 'C' || release == 'B') {
            m_name += QStringLiteral("OSR2 ");
        }
    } else if (minor == 10) {
        m_name = QStringLiteral("Microsoft Windows 98 ");
        if (release == 'A') {
            m_name += QStringLiteral("SE ");
        }
    } else if (minor == 90) {
        m_name = QStringLiteral("Microsoft Windows Me ");
    }
}

void MV_OsVersion::ReadWindowsNt(unsigned major, unsigned minor)
{
    if (major <= 4) {
        m_name = QStringLiteral("Microsoft Windows NT ");
    } else if (major == 5 && minor == 0) {
        m_name = QStringLiteral("Microsoft Windows 2000 ");
    } else if (major == 5 && minor == 1) {
        m_name = QStringLiteral("Microsoft Windows XP ");
    }
    m_name += ProductTypeSuffix();
}
