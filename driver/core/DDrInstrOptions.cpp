#include "DDrInstrOptions.h"

#include <cstdint>

#include "UTlCrt.h"
#include "Z_String.h"

namespace {

// Words are searched as plain substrings of the upper-cased text, so they may
// stand anywhere and with any separators; only the value that changes the
// default is recognised.
bool ContainsWord(const std::string& upper, const char* word, const char* value1, const char* value2,
                  const char* value3)
{
    for (const char* value : {value1, value2, value3}) {
        if (upper.find(std::string(word) + "=" + value) != std::string::npos) {
            return true;
        }
    }
    return false;
}

bool ContainsTrue(const std::string& upper, const char* word)
{
    return ContainsWord(upper, word, "1", "TRUE", "VI_TRUE");
}

bool ContainsFalse(const std::string& upper, const char* word)
{
    return ContainsWord(upper, word, "0", "FALSE", "VI_FALSE");
}

} // namespace

int32_t DDrInstrOptions::DecodeInitWithOptionsString(const char* text, bool reset)
{
    m_string.clear();
    if (text != nullptr) {
        m_string = text;
        Z_String upperText(text);
        upperText.ToUpper();
        std::string const upper(upperText.Data());
        m_simulate |= ContainsTrue(upper, "SIMULATE");
        m_dmaOff |= ContainsFalse(upper, "DMA");
        m_calibrateAtOpen &= !ContainsFalse(upper, "CAL");
        m_calSimulated |= ContainsTrue(upper, "CALSIM");
        m_combine &= !ContainsFalse(upper, "COMBINE");
        m_apiLockEnabled &= !ContainsFalse(upper, "MUTEX");
        m_zkbus1Test |= ContainsTrue(upper, "ZKBUS1TEST");
        m_noSleep |= ContainsTrue(upper, "NOSLEEP");
        m_calFileAuto |= ContainsTrue(upper, "CALFILEAUTO");
        std::size_t const flash = upper.find("FPGAFLASH=");
        int32_t image = 0;
        if (flash != std::string::npos &&
            UTlCrt::sscanf_s32(upper.c_str() + flash, "FPGAFLASH=%ld", &image) == 1 && image >= 1 &&
            image <= 7) {
            m_fpgaFlashImage = image;
        }
    }
    if (reset) {
        m_reset = true;
    }
    return 0;
}
