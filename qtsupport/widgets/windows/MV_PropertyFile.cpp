#include "MV_PropertyFile.h"

#include "DDrStatus.h"
#include "UTlAtomicFile.h"
#include "Z_Exception.h"
#include "Z_Property.h"

#include <QDir>
#include <QFile>
#include <QString>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <system_error>

namespace {

// The property-tree text has no escape for a name: one holding an equals
// sign or a bracket, or beginning or ending in a blank, reads back as other
// names or not at all, and takes the entries written after it along (a
// window named "Gain=2" lost the state of every window saved beside it).
// Only the names and the nesting are compared: a text value may come back
// in the other of its two quoted forms, which mean the same.
bool SameNames(const Z_Property* written, const Z_Property* read)
{
    for (; written != nullptr && read != nullptr; written = written->Next(), read = read->Next()) {
        const bool meta = written->Type() == Z_Property::Z_PropertyType::Meta;
        if (!(written->Name() == read->Name()) ||
            meta != (read->Type() == Z_Property::Z_PropertyType::Meta) ||
            (meta && !SameNames(written->Children(), read->Children()))) {
            return false;
        }
    }
    return written == nullptr && read == nullptr;
}

bool ReadsBackUnderItsNames(const Z_Property& children, const std::string& text)
{
    std::istringstream in(text);
    try {
        const Z_Property back(in);
        return SameNames(&children, &back);
    } catch (const Z_Exception&) {
        return false;
    }
}

} // namespace

Z_Property* MV_ReadPropertyFile(const QString& path)
{
    // Only a regular file holds a tree: a folder of the name opens for
    // reading here and its first read throws the stream library's
    // exception, a device such as /dev/zero is read without end and a pipe
    // holds the open until a writer comes. Each is a file that cannot be
    // opened.
    const std::string name = QDir::toNativeSeparators(path).toLocal8Bit().toStdString();
    std::error_code error;
    if (!std::filesystem::is_regular_file(name, error)) {
        return nullptr;
    }
    std::ifstream in(name);
    if (!in.is_open()) {
        return nullptr;
    }
    auto tree = std::make_unique<Z_Property>(in);
    // A file cut short just after a bracket leaves lists open, which the
    // reader closes at the end: the entries before the cut would be taken
    // for the whole state. It is refused as a file cut inside a value is,
    // once it gave a tree (a file without any property holds no list).
    if (tree->Type() != Z_Property::Z_PropertyType::Invalid) {
        in.clear();
        if (in.seekg(0)) {
            Z_Property::RefuseListsLeftOpen(
                std::string{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()});
        }
    }
    return tree.release();
}

bool MV_WritePropertyFile(Z_Property& tree, const QString& path)
{
    const Z_Property* children = tree.Children();
    if (tree.Type() != Z_Property::Z_PropertyType::Meta || children == nullptr) {
        return false;
    }
    std::ostringstream text;
    text << *children << '\n';
    const std::string bytes = text.str();
    if (!ReadsBackUnderItsNames(*children, bytes)) {
        return false;
    }
    // Saved as every other file of the package is: whole or not at all,
    // with the former file's owner and mode, and through a symbolic link
    // only where the system would follow it (another user's link in the
    // temporary folder would lead the save into a file of ours).
    const QByteArray native = QFile::encodeName(QDir::toNativeSeparators(path));
    return UTlAtomicFile::Save(std::string(native.constData(), static_cast<size_t>(native.size())),
                               bytes.data(), bytes.size(), false, false)
               .GetCode() == 0;
}
