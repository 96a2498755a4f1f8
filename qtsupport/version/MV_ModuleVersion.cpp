#include "MV_ModuleVersion.h"

#include "Win32Api.h"

#include <QByteArray>
#include <QFile>

#include <cstring>
#include <vector>

namespace {

constexpr const char* keyNames[] = {"CompanyName",      "ProductName",    "Comments",       "FileDescription",
                                    "FileVersion",      "InternalName",   "LegalCopyright", "LegalTrademarks",
                                    "OriginalFilename", "ProductVersion", "PrivateBuild",   "SpecialBuild"};

} // namespace

MV_ModuleVersion::MV_ModuleVersion(const QString& path)
    : m_openPath(path), m_path(path.toUpper()), m_translation(DefaultTranslation)
{
    static_assert(std::size(keyNames) == KeyCount);
    const qsizetype separator =
        std::max(m_path.lastIndexOf(QLatin1Char('/')), m_path.lastIndexOf(QLatin1Char('\\')));
    m_fileName = m_path.mid(separator + 1);
    m_strings.fill(QStringLiteral("N/A"));
    Read();
}

void MV_ModuleVersion::Read()
{
    const QByteArray fileName = QFile::encodeName(m_openPath);
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeA(fileName.constData(), &handle);
    if (size == 0) {
        return;
    }
    std::vector<uint8_t> block(size);
    if (GetFileVersionInfoA(fileName.constData(), handle, size, block.data()) == FALSE) {
        return;
    }
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueA(block.data(), "\\VarFileInfo\\Translation", &value, &length) != FALSE && length >= 4) {
        WORD pair[2];
        std::memcpy(pair, value, sizeof pair);
        m_translation = static_cast<uint32_t>(pair[0]) << 16 | pair[1];
    }
    const QByteArray table = QByteArray::number(m_translation, 16).rightJustified(8, '0');
    for (int key = 0; key < KeyCount; ++key) {
        const QByteArray query = "\\StringFileInfo\\" + table + "\\" + keyNames[key];
        if (VerQueryValueA(block.data(), query.constData(), &value, &length) != FALSE && value != nullptr) {
            const auto* text = static_cast<const char*>(value);
            m_strings[static_cast<size_t>(key)] =
                QString::fromLatin1(text, static_cast<qsizetype>(strnlen(text, length)));
        }
    }
}
