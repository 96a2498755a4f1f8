#include "DDrLogicDevCPLDProgSvf.h"

#include "DDrLogicDevCPLDProgVme2.h"
#include "JtagKit.h"
#include "MvStatusCodes.h"
#include "UTlFile.h"
#include "UTlOnException.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include <unistd.h>

namespace {

constexpr char ConvertedSuffix[] = ".vme";

// A fresh file only this process can open, in the temporary folder.
bool CreatePrivateFile(std::string& path)
{
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = std::string(folder != nullptr && *folder != '\0' ? folder : "/tmp") +
                          "/MvDrv4Converted.XXXXXX" + ConvertedSuffix;
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    const int descriptor = mkstemps(name.data(), static_cast<int>(sizeof ConvertedSuffix - 1));
    if (descriptor < 0) {
        return false;
    }
    close(descriptor);
    const UTlOnException removeOnThrow([&name] { std::remove(name.data()); });
    path = name.data();
    return true;
}

int8_t ClipToSignedByte(int value)
{
    return static_cast<int8_t>(value < SCHAR_MIN ? SCHAR_MIN : (value > SCHAR_MAX ? SCHAR_MAX : value));
}

} // namespace

DDrStatus DDrLogicDevCPLDProgSvf::Program(int32_t device, UTlFile& file)
{
    std::string converted;
    if (!CreatePrivateFile(converted)) {
        return UTlFile::ErrorNumberAsMorvaneError(errno);
    }
    // The converted file is the call's alone: an exception the conversion or
    // the play lets go on (one of the kit's own) leaves none behind either.
    const UTlOnException removeOnThrow([&converted] { std::remove(converted.c_str()); });
    DDrStatus status;
    try {
        std::string input = file.GetDescription();
        std::string empty;
        std::string inFlag = "-infile";
        std::string outFlag = "-outfile";
        char* argv[] = {empty.data(), inFlag.data(), input.data(), outFlag.data(), converted.data()};
        status.KeepWorse(ConvertVMErrorToDDrStatus(ClipToSignedByte(svf2vme_main(5, argv))));
        if (status.GetSeverity() <= 1) {
            UTlFile vme(true);
            if (!vme.fopen(converted, "rb")) {
                status.KeepWorse(vme.GetFailureAsMorvaneError());
            } else {
                status.KeepWorse(DDrLogicDevCPLDProgVme2(m_cpldP).Program(device, vme));
                vme.fclose();
            }
        }
    } catch (const std::exception&) {
        RaiseAtLeast(status, MORVANE_ERROR_VM_FILE_INVALID);
    }
    std::remove(converted.c_str());
    return status;
}
