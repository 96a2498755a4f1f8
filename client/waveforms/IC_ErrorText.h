#pragma once

#include <QString>

#include <cstdint>

// The error texts of the waveform side: "[error=[status=%1][msg="%2"]]"
// with the status as a signed decimal and the translated message.
class IC_ErrorText
{
public:
    static QString Of(uint32_t status, const char* message);
    // With the waveform handles' and groups' status, 0x800A5015.
    static QString Waveform(const char* message);
    // With the records' and file operations' status, 0x800A5016.
    static QString StaticData(const char* message);
    // With the trace identifiers' status, 0x800A5017.
    static QString Identifier(const char* message);
};
