#include "MVP_Options.h"

#include "MV_StatusEmitter.h"
#include "UTlOnException.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QSettings>

#include <cerrno>
#include <limits>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr const char* organisation = "Vornell";
constexpr const char* application = "Morvane";

// The folder named by an environment variable: cleaned, ending in a
// separator; just the separator when the variable is not set.
QString FolderOf(const char* variable)
{
    return QDir::toNativeSeparators(QDir::cleanPath(qEnvironmentVariable(variable)) + QLatin1Char('/'));
}

// The settings store puts a new file in the place of the former one: it
// stays the former one's owner's and group's, as the file written in place
// would. A superuser's save (an installation) would otherwise hand the
// options file that users share to the superuser, and refuse their next
// save. A user keeps the group where it is one of theirs; where this
// process may not give the file away, nothing changes.
void KeepOwner(const QByteArray& path, const struct stat& former)
{
    struct stat written
    {
    };
    if (::stat(path.constData(), &written) != 0 ||
        (written.st_uid == former.st_uid && written.st_gid == former.st_gid)) {
        return;
    }
    if (::chown(path.constData(), former.st_uid, former.st_gid) != 0) {
        static_cast<void>(::chown(path.constData(), static_cast<uid_t>(-1), former.st_gid));
    }
}

// A second name of the file, in its folder: it keeps the file as it is now
// when the settings store puts another in its place. Empty when there is no
// file or no second name can be made.
QByteArray LinkBeside(const QByteArray& path)
{
    for (int attempt = 0; attempt < 8; ++attempt) {
        const QByteArray name = path + ".kept." + QByteArray::number(::getpid()) + '.' +
                                QByteArray::number(QRandomGenerator::global()->generate(), 16);
        if (::link(path.constData(), name.constData()) == 0) {
            return name;
        }
        if (errno != EEXIST) {
            return {};
        }
    }
    return {};
}

// A key's name as the settings store writes it: a name read from a file
// keeps the empty parts that an empty or blank section, or a slash in front
// of a section's name, gives it, and the store leaves them out when it
// writes the file again.
QString WrittenName(const QString& key)
{
    return key.split(QLatin1Char('/'), Qt::SkipEmptyParts).join(QLatin1Char('/'));
}

// The settings store takes a file it wrote for whole although the last
// piece of it may not have reached the disk (a full disk): the file it put
// in the place of the former one then ends within a line, or lacks the lines
// after the cut. It is read under a second name, since this process's
// settings objects of the file answer from what they hold. A folder that
// takes no second names (a FAT volume, some network shares) leaves the file
// unchecked, the settings store's word standing: it must not lose every
// file saved there.
bool WrittenWhole(const QByteArray& path, const QByteArray& former, const QString& writtenKey)
{
    const QByteArray alias = LinkBeside(path);
    if (alias.isEmpty()) {
        return true;
    }
    const UTlOnException removeOnThrow([&alias] { ::unlink(alias.constData()); });
    bool whole = false;
    {
        QFile file(QFile::decodeName(alias));
        char last = '\0';
        whole = file.open(QIODevice::ReadOnly) && file.size() > 0 && file.seek(file.size() - 1) &&
                file.getChar(&last) && last == '\n';
    }
    if (whole) {
        const QSettings written(QFile::decodeName(alias), QSettings::IniFormat);
        // Not a QSet: its insert ends the program where memory runs out.
        std::set<QString> keys;
        for (const QString& key : written.allKeys()) {
            keys.insert(WrittenName(key));
        }
        whole = keys.contains(WrittenName(writtenKey));
        if (whole && !former.isEmpty()) {
            const QSettings before(QFile::decodeName(former), QSettings::IniFormat);
            for (const QString& key : before.allKeys()) {
                if (!keys.contains(WrittenName(key))) {
                    whole = false;
                    break;
                }
            }
        }
    }
    ::unlink(alias.constData());
    return whole;
}

// The value types the settings store keeps.
enum class StoredType
{
    Integer,
    Real,
    Text,
    TextList,
    None
};

StoredType StoredTypeOf(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Int:
        return StoredType::Integer;
    case QMetaType::Double:
        return StoredType::Real;
    case QMetaType::QString:
        return StoredType::Text;
    case QMetaType::QStringList:
        return StoredType::TextList;
    default:
        return StoredType::None;
    }
}

// A number that the option's type cannot hold, stored or set, is 0, as any
// other text that is no number of that type: the conversions of a text or a
// wider integer would give the low 32 bits of an integer past the range, and
// those of a text an infinity for a real past it.
int IntegerOf(const QVariant& stored)
{
    if (stored.typeId() == QMetaType::Int) {
        return stored.toInt();
    }
    bool converted = false;
    const qlonglong wide = stored.toLongLong(&converted);
    return converted && wide >= std::numeric_limits<int>::min() && wide <= std::numeric_limits<int>::max()
               ? static_cast<int>(wide)
               : 0;
}

double RealOf(const QVariant& stored)
{
    bool converted = false;
    const double real = stored.toDouble(&converted);
    return converted ? real : 0.0;
}

QString TextOf(const QVariant& value)
{
    return value.typeId() == QMetaType::QStringList ? value.toStringList().join(QStringLiteral(", "))
                                                    : value.toString();
}

} // namespace

MVP_Options::MVP_Options(const QString& applicationGroup, const QString& componentGroup)
    : m_applicationGroup(applicationGroup), m_componentGroup(componentGroup),
      m_driverDirectory(FolderOf("MorvaneDxDir")), m_rootDirectory(FolderOf("MorvaneDxRoot")),
      m_emitter(std::make_unique<MV_StatusEmitter>(QStringLiteral("MVP_Options")))
{
    m_baseDirectory =
        QDir::toNativeSeparators(QStringLiteral("%1%2/").arg(m_rootDirectory, m_applicationGroup));
}

MVP_Options::~MVP_Options()
{
    MVP_Options::Save();
}

void MVP_Options::AddKey(const QString& key, const QVariant& defaultValue, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Table& table = TableOf(scope);
    if (!table.contains(key)) {
        table.insert(key, Entry{defaultValue, defaultValue, defaultValue});
    }
}

void MVP_Options::SetValue(const QString& key, const QVariant& value, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Entry* entry = Find(key, scope, "Cannot set value for key '%1'");
    if (entry != nullptr) {
        Assign(entry->value, value);
    }
}

bool MVP_Options::GetValue(const QString& key, QVariant& value, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Entry* entry = Find(key, scope, "Cannot get value for key '%1'");
    if (entry == nullptr) {
        return false;
    }
    value = entry->value;
    return true;
}

QVariant MVP_Options::Value(const QString& key, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Entry* entry = Find(key, scope, "Cannot get value for key '%1'");
    return entry != nullptr ? entry->value : QVariant();
}

QVariant MVP_Options::DefaultValue(const QString& key, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    const Entry* entry = Find(key, scope, "Cannot get default value for key '%1'");
    return entry != nullptr ? entry->defaultValue : QVariant();
}

bool MVP_Options::ResetValue(const QString& key, int scope)
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    Entry* entry = Find(key, scope, "Cannot set default value for key '%1'");
    if (entry == nullptr) {
        return false;
    }
    entry->value = entry->defaultValue;
    return true;
}

void MVP_Options::Save()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    SaveTable(m_user, false, m_userUnread);
    SaveTable(m_global, true, m_globalUnread);
}

void MVP_Options::Load()
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    m_userUnread = !LoadTable(m_user, false);
    m_globalUnread = !LoadTable(m_global, true);
}

void MVP_Options::ListOptions(QStringList& lines) const
{
    const std::lock_guard<std::recursive_mutex> lock(m_mutex);
    lines.clear();
    lines.append(QStringLiteral("*** REGISTRY GLOBAL options"));
    AppendLines(m_global, lines);
    lines.append(QStringLiteral("*** REGISTRY USER options"));
    AppendLines(m_user, lines);
}

MVP_Options::Entry* MVP_Options::Find(const QString& key, int scope, const char* warning)
{
    Table& table = TableOf(scope);
    const auto found = table.find(key);
    if (found == table.end()) {
        m_emitter->Warning(QString::fromLatin1(warning).arg(key));
        return nullptr;
    }
    return &found.value();
}

void MVP_Options::SaveTable(Table& table, bool global, bool unread)
{
    if (table.isEmpty()) {
        return;
    }
    QSettings settings(QSettings::NativeFormat, global ? QSettings::SystemScope : QSettings::UserScope,
                       QString::fromLatin1(organisation), QString::fromLatin1(application));
    EnterGroups(settings);
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        if (StoredTypeOf(entry->value) == StoredType::None) {
            m_emitter->Error(QStringLiteral("Settings: cannot write to key '%1'").arg(entry.key()));
            continue;
        }
        // A value that only stood in for a stored one that could not be
        // read must not replace it; nor may one left as it was read or last
        // written replace what another program of the user stored since.
        // An option the store lacks is written all the same.
        if (entry->value == entry->loaded && (unread || settings.contains(entry.key()))) {
            continue;
        }
        settings.setValue(entry.key(), entry->value);
        const QByteArray path = QFile::encodeName(settings.fileName());
        struct stat former
        {
        };
        const bool existed = ::stat(path.constData(), &former) == 0;
        // The settings store writes the file a link names in its target's
        // place.
        const QByteArray target =
            existed ? QFile::encodeName(QFileInfo(settings.fileName()).canonicalFilePath()) : path;
        const QByteArray kept = existed && !target.isEmpty() ? LinkBeside(target) : QByteArray();
        const UTlOnException removeOnThrow([&kept] {
            if (!kept.isEmpty()) {
                ::unlink(kept.constData());
            }
        });
        settings.sync();
        // A format error is the file's as the settings store read it (a
        // byte-order mark, a comment or a line it does not take): the value
        // went in all the same, only a refused write leaves the file as it
        // was.
        bool written = settings.status() != QSettings::AccessError;
        // The file the settings store wrote, whole or not, is the one in
        // place.
        bool replaced = written;
        const QString fullKey =
            settings.group().isEmpty() ? entry.key() : settings.group() + QLatin1Char('/') + entry.key();
        bool restored = false;
        if (written && (!existed || !kept.isEmpty()) && !WrittenWhole(target, kept, fullKey)) {
            // The former file comes back, or a cut first one goes. Where
            // neither can be done the cut file stays: the value is still to
            // be written all the same.
            restored = !kept.isEmpty() && ::rename(kept.constData(), target.constData()) == 0;
            replaced = !restored && (!kept.isEmpty() || ::unlink(target.constData()) != 0);
            written = false;
        }
        if (!kept.isEmpty() && !restored) {
            ::unlink(kept.constData());
        }
        if (existed && replaced) {
            KeepOwner(path, former);
        }
        if (written) {
            ReportSettingsStatus(settings);
            entry->loaded = entry->value;
        } else {
            m_emitter->Error(
                QStringLiteral("An access error occurred (e.g. trying to write to a read-only file)"));
        }
    }
}

bool MVP_Options::LoadTable(Table& table, bool global)
{
    if (table.isEmpty()) {
        return true;
    }
    QSettings settings(QSettings::NativeFormat, global ? QSettings::SystemScope : QSettings::UserScope,
                       QString::fromLatin1(organisation), QString::fromLatin1(application));
    EnterGroups(settings);
    settings.sync();
    // A missing file reads as empty; an access error here is a file that is
    // there but could not be opened now.
    const bool read = settings.status() != QSettings::AccessError;
    for (auto entry = table.begin(); entry != table.end(); ++entry) {
        const QVariant stored = settings.value(entry.key(), entry->value);
        switch (StoredTypeOf(entry->value)) {
        case StoredType::Integer:
            Assign(entry->value, IntegerOf(stored));
            break;
        case StoredType::Real:
            Assign(entry->value, RealOf(stored));
            break;
        case StoredType::Text:
            Assign(entry->value, stored.toString());
            break;
        case StoredType::TextList:
            Assign(entry->value, stored.toStringList());
            break;
        case StoredType::None:
            m_emitter->Error(QStringLiteral("Settings: cannot read key '%1', type '%2' not supported")
                                 .arg(entry.key(), QString::fromLatin1(entry->value.typeName())));
            continue;
        }
        // A value the store does not hold is still this program's own: taken
        // for a stored one, it gave way at the next save to what another
        // program stored meanwhile.
        if (read && settings.contains(entry.key())) {
            entry->loaded = entry->value;
        }
        ReportSettingsStatus(settings);
    }
    QStringList lines;
    AppendLines(table, lines);
    for (const QString& line : lines) {
        m_emitter->Log(line);
    }
    return read;
}

void MVP_Options::EnterGroups(QSettings& settings) const
{
    if (!m_applicationGroup.isEmpty()) {
        settings.beginGroup(m_applicationGroup);
    }
    if (!m_componentGroup.isEmpty()) {
        settings.beginGroup(m_componentGroup);
    }
}

void MVP_Options::ReportSettingsStatus(const QSettings& settings)
{
    switch (settings.status()) {
    case QSettings::AccessError:
        m_emitter->Error(
            QStringLiteral("An access error occurred (e.g. trying to write to a read-only file)"));
        break;
    case QSettings::FormatError:
        m_emitter->Error(QStringLiteral("A format error occurred (e.g. loading a malformed INI file)"));
        break;
    case QSettings::NoError:
        break;
    }
}

void MVP_Options::Assign(QVariant& current, const QVariant& value)
{
    if (value.metaType() == current.metaType()) {
        current = value;
        return;
    }
    if (!value.canConvert(current.metaType())) {
        return;
    }
    switch (StoredTypeOf(current)) {
    case StoredType::Integer:
        current = IntegerOf(value);
        return;
    case StoredType::Real:
        current = RealOf(value);
        return;
    case StoredType::Text:
    case StoredType::TextList:
    case StoredType::None:
        break;
    }
    QVariant converted = value;
    converted.convert(current.metaType());
    current = converted;
}

void MVP_Options::AppendLines(const Table& table, QStringList& lines)
{
    for (auto entry = table.cbegin(); entry != table.cend(); ++entry) {
        lines.append(QStringLiteral("%1 = %2").arg(entry.key(), TextOf(entry->value)));
    }
}
