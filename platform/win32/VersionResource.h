#pragma once

#include "Win32Api.h"

#include <cstdint>
#include <vector>

// The version resource of a file, as this machine's stand-in keeps it. ELF
// files carry no version resource, so the build writes the strings a
// Windows resource would hold beside each binary, in "<binary>.version":
// one "Key=Value" line per string, and optionally "Translation=040904b0"
// (language in the upper four hexadecimal digits, code page in the lower).
// A file without such a companion has no version resource.
//
// The block handed to callers is the stand-in's own layout, which only
// VerQueryValueA reads: a 16-byte head (total size, the translation pair,
// whether a translation table exists, the code of the string table), then
// the strings as NUL-terminated key and value pairs, ended by an empty key.
class VersionResource
{
public:
    static constexpr const char* CompanionSuffix = ".version";
    // A companion file larger than this is not a version resource.
    static constexpr uint32_t MaxCompanionSize = 64 * 1024;
    static constexpr uint32_t DefaultTranslation = 0x040904B0u;

    // The block of a file, empty when the file has no version resource.
    static std::vector<uint8_t> BlockOf(const char* fileName);
    static bool Query(const void* block, const char* subBlock, void** buffer, UINT* length);
};
