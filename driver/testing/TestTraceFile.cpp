#include "TestTraceFile.h"

#include <cstdlib>

#include "TRcSimChanDig.h"
#include "TestIniFile.h"

TestTraceFile::TestTraceFile(const std::string& moreSettings, const std::string& codeLines)
{
    const char* const kept = std::getenv("MorvaneDxDir");
    m_kept = kept == nullptr ? std::optional<std::string>() : std::string(kept);
    const std::string trace = m_folder.Write("trace.trc", "$FULLSCALE 256\n" + codeLines);
    m_folder.Write("MvDrv4.ini", "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=1\n"
                                 "TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILENAME=" +
                                     trace + "\n" + moreSettings);
    setenv("MorvaneDxDir", m_folder.Path().c_str(), 1);
}

TestTraceFile::~TestTraceFile()
{
    if (m_kept.has_value()) {
        setenv("MorvaneDxDir", m_kept->c_str(), 1);
    } else {
        unsetenv("MorvaneDxDir");
    }
    const TestIniFile off("TRCSIMTRDIGCHANNEL_SIMULATEDTRCFILE_ENABLED=0\n");
    const TRcSimChanDig reset(8, 0, off);
}
