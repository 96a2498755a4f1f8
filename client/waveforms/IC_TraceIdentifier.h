#pragma once

#include <QString>

#include <cstdint>

// The three kinds of trace identifiers, sections separated by "::": a live
// channel "CHS::<instrument>::ch<channel>", a trace copied into memory
// "MEM::<instrument>::ch<channel>::dd/MM/yy_hh:mm:ss" and a trace of a
// waveform file "FILE::<path>::<number>::ch<channel>[::<acquisition>]".
// A Linux path may hold "::", so a file identifier is cut from both ends:
// the path lies between "FILE::" and the last two sections (three with an
// acquisition).
class IC_TraceIdentifier
{
public:
    static constexpr const char* LivePrefix = "CHS::";
    static constexpr const char* MemoryPrefix = "MEM::";
    static constexpr const char* FilePrefix = "FILE::";

    static bool IsLive(const QString& identifier);
    static bool IsMemory(const QString& identifier);
    static bool IsFile(const QString& identifier);
    static bool IsAny(const QString& identifier)
    {
        return IsLive(identifier) || IsMemory(identifier) || IsFile(identifier);
    }

    // The sections of a file identifier; false when it is none.
    struct FileSections
    {
        QString path;
        uint32_t number = 0;
        uint32_t channel = 0;
        // 0 when the identifier has no acquisition section.
        uint32_t acquisition = 0;
        bool hasAcquisition = false;
    };
    static bool SplitFile(const QString& identifier, FileSections& sections);
    // The same, but a number section wider than 32 bits reads as 0: a file's
    // number is the serial number its header holds, a text that other
    // programs may write wider, and nothing is looked up by it; the path,
    // the channel and the acquisition still have to be sound.
    static bool SplitFileAnyNumber(const QString& identifier, FileSections& sections);

    // The instrument and channel numbers of a live or memory identifier
    // (sections 1 and 2); false, with both numbers left as they were, when
    // it is neither or a section is too wide for 32 bits.
    static bool SplitChannel(const QString& identifier, uint32_t& instrument, uint32_t& channel);
};
