#pragma once

#include <QString>

#include <array>
#include <cstdint>

// The version strings of an executable file (file and product versions,
// company and product names and the others of a version resource), each
// "N/A" until read. The path is kept upper-cased, as the module-version
// report shows it; the file is opened by the path as given.
class MV_ModuleVersion
{
public:
    static constexpr uint32_t DefaultTranslation = 0x040904B0u;

    explicit MV_ModuleVersion(const QString& path);

    // Reads the version resource again; a string the resource lacks keeps
    // its value.
    void Read();

    const QString& FilePath() const { return m_path; }
    // The part of the path after its last '/' or '\'.
    const QString& FileName() const { return m_fileName; }
    // Language in the upper 16 bits, code page in the lower.
    uint32_t Translation() const { return m_translation; }

    const QString& FileVersion() const { return m_strings[FileVersionKey]; }
    const QString& ProductVersion() const { return m_strings[ProductVersionKey]; }
    const QString& CompanyName() const { return m_strings[CompanyNameKey]; }
    const QString& ProductName() const { return m_strings[ProductNameKey]; }
    const QString& Comments() const { return m_strings[CommentsKey]; }
    const QString& FileDescription() const { return m_strings[FileDescriptionKey]; }
    const QString& InternalName() const { return m_strings[InternalNameKey]; }
    const QString& LegalCopyright() const { return m_strings[LegalCopyrightKey]; }
    const QString& LegalTrademarks() const { return m_strings[LegalTrademarksKey]; }
    const QString& OriginalFilename() const { return m_strings[OriginalFilenameKey]; }
    const QString& PrivateBuild() const { return m_strings[PrivateBuildKey]; }
    const QString& SpecialBuild() const { return m_strings[SpecialBuildKey]; }

private:
    // In the order they are read.
    enum Key
    {
        CompanyNameKey,
        ProductNameKey,
        CommentsKey,
        FileDescriptionKey,
        FileVersionKey,
        InternalNameKey,
        LegalCopyrightKey,
        LegalTrademarksKey,
        OriginalFilenameKey,
        ProductVersionKey,
        PrivateBuildKey,
        SpecialBuildKey,
        KeyCount
    };

    QString m_openPath;
    QString m_path;
    QString m_fileName;
    std::array<QString, KeyCount> m_strings;
    uint32_t m_translation;
};
