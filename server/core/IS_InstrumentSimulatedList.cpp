#include "IS_InstrumentSimulatedList.h"

#include "IS_Definitions.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdint>
#include <memory>

#include <errno.h>
#include <unistd.h>

namespace {

constexpr const char* defaultModel = "KX823";

std::unique_ptr<Z_Property> DefaultTree()
{
    auto root = std::make_unique<Z_Property>("IS_Simulation");
    root->AddProperty("n", int32_t{1});
    Z_Property* entry = root->AddProperty("instr1");
    entry->AddProperty("model", Z_String(defaultModel));
    entry->AddProperty("options", Z_String(""));
    entry->AddProperty("nbModules", int32_t{1});
    return root;
}

std::unique_ptr<Z_Property> ReadTree(QFile& file)
{
    const QByteArray text = file.readAll();
    file.close();
    try {
        // A file cut short would otherwise simulate the entries before the
        // cut, and a KX823 with one module for each one lost.
        return Z_Property::FromWholeText(text.constData());
    } catch (const Z_Exception&) {
        return nullptr;
    }
}

bool IsFilled(const std::unique_ptr<Z_Property>& tree)
{
    return tree && tree->Type() != Z_Property::Z_PropertyType::Invalid;
}

// A child of a list, looked for among its direct children only (a path
// search from the node itself would also step into its siblings' lists).
const Z_Property* ChildOf(const Z_Property& list, const char* name)
{
    const Z_Property* children = list.Children();
    return children != nullptr ? children->Property(name, 0) : nullptr;
}

IS_InstrumentDefinition DefinitionOf(const Z_Property& root, int32_t index)
{
    const Z_String name = Z_String("instr") + Z_String(index);
    const Z_Property* entry = ChildOf(root, name.Data());
    if (entry == nullptr) {
        return IS_InstrumentDefinition(QString::fromLatin1(defaultModel), {}, 1);
    }
    if (entry->Type() == Z_Property::Z_PropertyType::String) {
        return IS_InstrumentDefinition(QString::fromLatin1(entry->ValueAsString().Data()), {}, 1);
    }
    const Z_Property* model = ChildOf(*entry, "model");
    const Z_Property* option = ChildOf(*entry, "options");
    const Z_Property* modules = ChildOf(*entry, "nbModules");
    QStringList options;
    if (option != nullptr) {
        options.append(QString::fromLatin1(option->ValueAsString().Data()));
    }
    return IS_InstrumentDefinition(
        QString::fromLatin1(model != nullptr ? model->ValueAsString().Data() : defaultModel), options,
        modules != nullptr ? std::min(modules->ValueAsInteger(), IS_InstrumentSimulatedList::MaxModules) : 1);
}

// Writes content whole beside path and gives it the name path unless a file
// took that name meanwhile; false when it is not in place.
bool PlaceNew(const QString& path, const QByteArray& content)
{
    static std::atomic<uint32_t> serial{0};
    const QString suffix =
        QStringLiteral(".%1.%2.new")
            .arg(QString::number(QCoreApplication::applicationPid()), QString::number(serial.fetch_add(1)));
    // A name the file system takes may leave no room for the suffix within
    // its limit for one name, nor a path within the system's limit for a
    // whole path (a deep folder); the file beside only has to be unique in
    // the folder, so it keeps a shorter stem, cut before a whole letter.
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    QString stem = path.mid(nameStart);
    const auto fits = [&] {
        const QByteArray name = QFile::encodeName(stem + suffix);
        return name.size() <= NAME_MAX &&
               QFile::encodeName(path.left(nameStart)).size() + name.size() < PATH_MAX;
    };
    while (!stem.isEmpty() && !fits()) {
        stem.chop(stem.size() >= 2 && stem.back().isLowSurrogate() ? 2 : 1);
    }
    const QString beside = path.left(nameStart) + stem + suffix;
    bool whole = false;
    {
        // Made here and nowhere else: a file or link of that name is not
        // written through.
        QFile file(beside);
        if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            return false;
        }
        whole = file.write(content) == content.size() && file.flush() && ::fsync(file.handle()) == 0;
        file.close();
        whole = whole && file.error() == QFileDevice::NoError;
    }
    const QByteArray from = QFile::encodeName(beside);
    const QByteArray to = QFile::encodeName(path);
    bool placed = false;
    if (whole) {
        // A second name fails where the name is taken; a file system with
        // no second names takes the rename as before.
        placed = ::link(from.constData(), to.constData()) == 0;
        if (!placed && errno != EEXIST) {
            placed = ::rename(from.constData(), to.constData()) == 0;
        }
    }
    ::unlink(from.constData());
    return placed;
}

} // namespace

IS_InstrumentSimulatedList::IS_InstrumentSimulatedList(const QString& path)
{
    std::unique_ptr<Z_Property> tree;
    QFile file(path);
    const bool exists = file.exists();
    // Only a regular file is read: a pipe in its place would hold the start
    // in its open until a writer came, and a device such as /dev/zero would
    // be read without end. Either is kept as a file that does not open.
    if (exists && QFileInfo(path).isFile() && file.open(QIODevice::ReadOnly)) {
        tree = ReadTree(file);
        m_valid = IsFilled(tree);
    } else if (exists) {
        // A file that is there but does not open now (no descriptor left, a
        // read error) is the user's list all the same: the default is
        // simulated this time, the file stays for the next start.
        tree = DefaultTree();
    } else {
        tree = DefaultTree();
        QDir().mkpath(QFileInfo(path).absolutePath());
        // A cut file would parse as no instrument at every later start
        // and never be written again: it appears whole or not at all. A
        // list the user wrote meanwhile is theirs: the default goes in
        // only where still no file is.
        Z_String text;
        tree->AsString(text);
        m_valid = PlaceNew(path, QByteArray(text.Data(), static_cast<qsizetype>(text.Length())));
    }
    if (!IsFilled(tree)) {
        return;
    }
    // An entry of the wrong type makes the file unusable, as one that does
    // not parse.
    try {
        const Z_Property* countNode = ChildOf(*tree, "n");
        const int32_t count =
            std::min(countNode != nullptr ? countNode->ValueAsInteger() : 1, MaxDefinitions);
        for (int32_t index = 1; index <= count; ++index) {
            m_definitions.append(DefinitionOf(*tree, index));
        }
    } catch (const Z_Exception&) {
        m_definitions.clear();
    }
}

IS_InstrumentSimulatedList::~IS_InstrumentSimulatedList() = default;

QList<IS_InstrumentDefinition> IS_InstrumentSimulatedList::DefinitionsOfClass(int32_t instrumentClass) const
{
    QList<IS_InstrumentDefinition> result;
    for (const IS_InstrumentDefinition& definition : m_definitions) {
        if (instrumentClass == IS_Definitions::AllClasses || definition.Class() == instrumentClass) {
            result.append(definition);
        }
    }
    return result;
}
