#include "SC_FileHeader.h"

#include "MV_ModuleVersion.h"
#include "SC_SetupManager.h"
#include "SC_Text.h"
#include "Z_Property.h"

#include <link.h>

#include <cstring>

namespace {

// The path of the loaded GUI client library, empty when it is not loaded
// (a program linking the static levels).
int FindGuiClientLibrary(dl_phdr_info* info, size_t, void* data)
{
    const char* name = info->dlpi_name;
    if (name == nullptr) {
        return 0;
    }
    const char* slash = std::strrchr(name, '/');
    const char* file = slash != nullptr ? slash + 1 : name;
    if (std::strncmp(file, "libMvSCl4.so", 12) == 0) {
        *static_cast<QString*>(data) = QString::fromLocal8Bit(name);
        return 1;
    }
    return 0;
}

} // namespace

QString SC_ModuleVersion()
{
    QString path;
    dl_iterate_phdr(FindGuiClientLibrary, &path);
    return path.isEmpty() ? QStringLiteral("N/A") : MV_ModuleVersion(path).FileVersion();
}

void SC_WriteFileHeader(Z_Property& root, const QString& type)
{
    Z_Property* header = root.AddProperty("MvSetup");
    header->AddProperty("version", Z_String("2"));
    header->AddProperty("type", SC_ZText(type));
    Z_Property* origin = header->AddProperty("origin");
    origin->AddProperty("module", Z_String("SC_"));
    origin->AddProperty("moduleVersion", SC_ZText(SC_ModuleVersion()));
}

int32_t SC_ReadFileHeader(Z_Property& root, QStringList& messages)
{
    if (root.MetaProperty("MvSetup", -1) == nullptr) {
        SC_SetupManager::makePropertyCompatible(root);
    }
    return SC_SetupManager::instance()->loadSetupsFromProperty(root, messages, 2);
}
