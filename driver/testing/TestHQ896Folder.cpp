#include "TestHQ896Folder.h"

#include <algorithm>
#include <cstdint>
#include <vector>

TestHQ896Folder::TestHQ896Folder()
{
    // A stream the FPGA devices take: its configuration starts at once.
    std::vector<uint8_t> bitStream(1000, 0x5A);
    std::fill_n(bitStream.begin(), 4, 0xFF);
    for (const char* suffix : {"", "_Averager", "_SSR", "_AdvTDC"}) {
        Write(std::string("fw/HQ896_HQ810_HQ836_HQ860") + suffix + ".bit", bitStream);
    }
    Write("MvDrv4.ini", "FPGAPATH=" + PathOf("fw") + "\n");
}
