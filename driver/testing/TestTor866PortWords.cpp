#include "TestTor866PortWords.h"

std::string TestTor866PortWords(int32_t read, int32_t flush, int32_t idle)
{
    std::string lines;
    for (int32_t chip = 0; chip < 4; ++chip) {
        lines += "TOR866_D_PORTSET_READMEMORY_TOR" + std::to_string(chip) + "=" + std::to_string(read) + "\n";
    }
    return lines + "TOR866_D_PORTSET_ENDDATAREADOUT_FLUSH=" + std::to_string(flush) +
           "\nTOR866_D_PORTSET_ENDDATAREADOUT_SETIDLE=" + std::to_string(idle) + "\n";
}
