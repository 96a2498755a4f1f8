#pragma once

#include "Win32Api.h"

#include <optional>
#include <string>

// This machine is no Windows: GetVersionExA fails and the registry holds no
// product type. While an OsVersionHold exists (one at a time), GetVersionExA
// answers with the record it was given and the registry value
// HKEY_LOCAL_MACHINE\SYSTEM\CurrentControlSet\Control\ProductOptions
// "ProductType" holds the text given, if any, so tests can show how a
// Windows version is named.
class OsVersionHold
{
public:
    OsVersionHold(const OSVERSIONINFOA& info, std::optional<std::string> productType);
    ~OsVersionHold();
    OsVersionHold(const OsVersionHold&) = delete;
    OsVersionHold& operator=(const OsVersionHold&) = delete;

    // For the stand-in's API functions.
    static bool Version(OSVERSIONINFOA& info);
    static bool ProductType(std::string& value);
};
