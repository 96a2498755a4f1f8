#pragma once

#include <cstdint>
#include <string>

// One calibration request as the caller made it: what to calibrate, on which
// channel, and the option bits, decoded once so that the calibration code
// asks by name.
class DDrCalFlags
{
public:
    // The option bits of the flag word.
    enum Flag : int32_t
    {
        LogFileEnabled = 0x1,
        Verbose = 0x2,
        OutputCalWaves = 0x4,
        UseExternalCalSignal = 0x8,
        KeepPreviousValues = 0x10,
        DoTimeMeasures = 0x20,
        CorrLogFileEnabled = 0x40,
        CalUntilFail = 0x80,
        OutputCalWavesOnCalFailure = 0x100
    };

    DDrCalFlags(int32_t type, int32_t channelNbr, int32_t flags);
    virtual ~DDrCalFlags();

    // The summary written into the header of calibration logs.
    virtual std::string getInfo() const;

    int32_t GetType() const { return m_type; }
    int32_t GetChannelNbr() const { return m_channelNbr; }
    int32_t GetFlags() const { return m_flags; }
    bool IsLogFileEnabled() const { return m_logFileEnabled; }
    bool IsCorrLogFileEnabled() const { return m_corrLogFileEnabled; }
    bool IsVerbose() const { return m_verbose; }
    bool IsOutputCalWaves() const { return m_outputCalWaves; }
    bool IsOutputCalWavesOnCalFailure() const { return m_outputCalWavesOnCalFailure; }
    bool IsUseExternalCalSignal() const { return m_useExternalCalSignal; }
    bool IsKeepPreviousValues() const { return m_keepPreviousValues; }
    bool IsDoTimeMeasures() const { return m_doTimeMeasures; }
    bool IsCalUntilFail() const { return m_calUntilFail; }

private:
    int32_t m_type;
    int32_t m_channelNbr;
    bool m_logFileEnabled;
    bool m_corrLogFileEnabled;
    bool m_verbose;
    bool m_outputCalWaves;
    bool m_outputCalWavesOnCalFailure;
    bool m_useExternalCalSignal;
    bool m_keepPreviousValues;
    bool m_doTimeMeasures;
    bool m_calUntilFail;
    int32_t m_flags;
};
