#pragma once

#include "Win32Api.h"

#include <string>
#include <vector>

// The subkey names of an open registry key in the registry's order, and one
// entry "%d) %s " (index, name; "<NO NAME>" for the default value) per
// value. Failures leave the lists shorter.
void IS_ListRegistryKey(HKEY key, std::vector<std::string>& subkeys, std::vector<std::string>& values);
