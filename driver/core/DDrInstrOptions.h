#pragma once

#include <cstdint>
#include <string>

// The decoded option string of an open. A plain value: the open decodes one,
// the instrument keeps a copy and hands it on to its boards.
class DDrInstrOptions
{
public:
    int32_t DecodeInitWithOptionsString(const char* text, bool reset);
    const std::string& GetString() const { return m_string; }

    bool m_simulate = false;
    bool m_calSimulated = false;
    bool m_zkbus1Test = false;
    bool m_calibrateAtOpen = true;
    bool m_combine = true;
    bool m_dmaOff = false;
    bool m_apiLockEnabled = true;
    bool m_reset = false;
    int32_t m_fpgaFlashImage = 0;
    bool m_noSleep = false;
    bool m_calFileAuto = false;

private:
    std::string m_string;
};
