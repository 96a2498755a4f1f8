#include "DDrCalFlags.h"

#include <cstdio>

namespace {

constexpr size_t CalFlagsInfoSize = 1000;

bool HasFlag(int32_t flags, DDrCalFlags::Flag flag)
{
    return (flags & flag) != 0;
}

} // namespace

DDrCalFlags::DDrCalFlags(int32_t type, int32_t channelNbr, int32_t flags)
    : m_type(type), m_channelNbr(channelNbr), m_logFileEnabled(HasFlag(flags, LogFileEnabled)),
      m_corrLogFileEnabled(HasFlag(flags, CorrLogFileEnabled)), m_verbose(HasFlag(flags, Verbose)),
      m_outputCalWaves(HasFlag(flags, OutputCalWaves)),
      m_outputCalWavesOnCalFailure(HasFlag(flags, OutputCalWavesOnCalFailure)),
      m_useExternalCalSignal(HasFlag(flags, UseExternalCalSignal)),
      m_keepPreviousValues(HasFlag(flags, KeepPreviousValues)),
      m_doTimeMeasures(HasFlag(flags, DoTimeMeasures)), m_calUntilFail(HasFlag(flags, CalUntilFail)),
      m_flags(flags)
{}

DDrCalFlags::~DDrCalFlags() = default;

std::string DDrCalFlags::getInfo() const
{
    char info[CalFlagsInfoSize];
    std::snprintf(
        info, sizeof info,
        "   Type: %d (0 = full, 1 = current config, 2 = ext clk, 3 = current freq, 4 = fast, 5 = auto, "
        "6 = store, 7 = load)\n"
        "   ChannelNbr: %d\n"
        "   Flags: LogFileEnabled: %d, CorrLogFileEnabled: %d, Verbose: %d, OutputCalWaves: %d\n"
        "          OutputCalWavesOnCalFailure: %d, UseExternalCalSignal: %d, KeepPreviousValues: %d\n"
        "          DoTimeMeasures: %d, CalUntilFail: %d\n",
        m_type, m_channelNbr, m_logFileEnabled, m_corrLogFileEnabled, m_verbose, m_outputCalWaves,
        m_outputCalWavesOnCalFailure, m_useExternalCalSignal, m_keepPreviousValues, m_doTimeMeasures,
        m_calUntilFail);
    return info;
}
