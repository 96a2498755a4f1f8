#include "JtagKit.h"

#include "KitPlayer.h"
#include "KitSvfConverter.h"

#include <cstring>
#include <new>

extern "C" void calibration(void)
{
    writePort(JTAG_KIT_TDI | JTAG_KIT_TCK | JTAG_KIT_TMS, 0);
}

extern "C" signed char ispVM(const char* fileName)
{
    try {
        return static_cast<signed char>(jtagkit::Player().Play(fileName));
    } catch (const std::bad_alloc&) {
        return JTAG_KIT_FILE_READ_ERROR;
    }
}

extern "C" int svf2vme_main(int argc, char** argv)
{
    const char* input = nullptr;
    const char* output = nullptr;
    for (int i = 1; argv != nullptr && i + 1 < argc; i += 2) {
        if (argv[i] != nullptr && std::strcmp(argv[i], "-infile") == 0) {
            input = argv[i + 1];
        } else if (argv[i] != nullptr && std::strcmp(argv[i], "-outfile") == 0) {
            output = argv[i + 1];
        }
    }
    try {
        return jtagkit::SvfConverter().Convert(input, output);
    } catch (const std::bad_alloc&) {
        return JTAG_KIT_FILE_INVALID;
    }
}
