#pragma once

#include "DDrStatus.h"

#include <cstdint>
#include <string>

struct DDrModel;
struct MvModelInfo;

// The work of the EEPROM image functions: each call makes its descriptor,
// uses it and destroys it before it returns, so nothing stays between calls.
// Texts reach caller buffers clipped; a size below 1 copies nothing and
// answers as a cut text.
class MvDrvEepromImage
{
public:
    static constexpr int32_t ImageWords = 128;
    static constexpr int32_t NbrTdcCorrections = 13;

    struct BuildRequest
    {
        uint32_t modelIndex;
        const char* serialText;
        uint32_t serialNumber;
        uint32_t cpldNumber;
        const char* optionNames;
        const uint8_t* tdcCorrections;
    };

    struct Reading
    {
        bool decoded = false;
        int32_t modelIndex = 0;
        int32_t serialNumber = 0;
        int32_t cpldNumber = 0;
    };

    // A text buffer of the caller and the status that its cut gives.
    struct TextBuffer
    {
        char* text;
        int32_t size;
        int32_t cutStatus;
    };

    // Codes the image and answers the word address of the serial number.
    static DDrStatus Build(const BuildRequest& request, int32_t* image, int32_t& serialNumberAddress);
    static DDrStatus Interpret(const int32_t* image, Reading& reading, const TextBuffer& serialText,
                               const TextBuffer& options, uint8_t* tdcCorrections,
                               const TextBuffer& versionText);
    static DDrStatus VarsInfo(const int32_t* image, uint32_t wordIndex, const TextBuffer& text);
    static DDrStatus LayoutVersion(uint32_t modelIndex, const TextBuffer& text);
    static DDrStatus ModelRow(uint32_t modelIndex, MvModelInfo& info, const TextBuffer& optionNames);

    static DDrStatus CopyText(const TextBuffer& buffer, const std::string& text);
};
