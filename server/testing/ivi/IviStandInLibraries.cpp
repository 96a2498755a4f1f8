#include "IviStandInLibraries.h"

#include "IS_IviLibraries.h"

#include <QLibrary>
#include <QString>

#include <map>
#include <memory>

namespace {

std::map<QString, std::unique_ptr<QLibrary>>& Libraries()
{
    static std::map<QString, std::unique_ptr<QLibrary>> libraries;
    return libraries;
}

} // namespace

QString IviStandInLibraries::Path(const QString& name)
{
    const std::map<QString, const char*> paths = {
        {"niivi", MV_NIIVI_PATH}, {"ivi", MV_IVI_ENGINE_PATH}, {"IviScope", MV_IVISCOPE_PATH}};
    // The build paths carry the folder names' bytes as the file system holds
    // them, UTF-8 beyond ASCII.
    return QString::fromUtf8(paths.at(name));
}

void IviStandInLibraries::Install()
{
    IS_IviLibraries::SetSeam(
        {[](const QString& name) {
             auto library = std::make_unique<QLibrary>(Path(name));
             if (!library->load()) {
                 return false;
             }
             Libraries()[name] = std::move(library);
             return true;
         },
         [](const QString& name, const char* entry) { return Libraries().at(name)->resolve(entry); },
         [](const QString& name) { Libraries().erase(name); }});
}
