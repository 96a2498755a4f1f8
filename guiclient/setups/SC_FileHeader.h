#pragma once

#include "MvExport.h"

#include <QString>
#include <QStringList>

#include <cstdint>

class Z_Property;

// The head of setup and configuration files, and the reader that takes
// every setup out of such a file's tree.

// Appends "MvSetup" with "version" "2", the type and the origin: the
// module "SC_" and the file version of the loaded libMvSCl4.so ("N/A" when
// the library is not loaded or has no version).
MV_EXPORT void SC_WriteFileHeader(Z_Property& root, const QString& type);
// Upgrades a tree without "MvSetup", loads every setup section into the
// setup manager with origin 2 (one message per setup) and returns the
// number of top-level "instrumentConfig" nodes. Throws Z_Exception on a
// malformed section.
MV_EXPORT int32_t SC_ReadFileHeader(Z_Property& root, QStringList& messages);
// The version text of the header.
MV_EXPORT QString SC_ModuleVersion();
