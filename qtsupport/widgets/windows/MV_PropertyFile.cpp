#include "MV_PropertyFile.h"

#include "Z_Property.h"

#include <QDir>
#include <QSaveFile>
#include <QString>

#include <fstream>
#include <sstream>

Z_Property* MV_ReadPropertyFile(const QString& path)
{
    std::ifstream in(QDir::toNativeSeparators(path).toLocal8Bit().constData());
    if (!in.is_open()) {
        return nullptr;
    }
    return new Z_Property(in);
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
    QSaveFile file(QDir::toNativeSeparators(path));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Text)) {
        return false;
    }
    // The commit sees no failure of the last buffered write (a full disk),
    // so the buffer goes out here.
    if (file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush()) {
        file.cancelWriting();
        return false;
    }
    return file.commit();
}
