#include "TestCalMeasures.h"

#include "MvStatusCodes.h"
#include "TRcChanConf.h"
#include "TRcDesc.h"

#include <sstream>

TestCalMeasures::TestCalMeasures(const TRcDesc& desc, std::vector<std::string>& journal,
                                 TRcBoard* measuredBoard)
    : TRcCalibratorMeasuresA(measuredBoard, 1, desc), m_desc(desc), m_journal(journal)
{}

TestCalMeasures::~TestCalMeasures() = default;

double TestCalMeasures::NextMean()
{
    if (means.empty())
        return 0.0;
    const double mean = means.front();
    means.pop_front();
    return mean;
}

TRcCalStatus TestCalMeasures::ReadTraceAverage(const TRcChanConf&, double* mean, double* sdev,
                                               ADCAverageTraceType, const char*, const TRcCalFlags&, int32_t,
                                               UTlLogFile*)
{
    *mean = NextMean();
    *sdev = 0.0;
    return readVerdict;
}

TRcCalStatus TestCalMeasures::ReadTraceMultiAverage(const TRcChanConf& conf, double* values, const char*,
                                                    int32_t, const TRcCalFlags&, UTlLogFile*)
{
    for (int32_t stream = 0; stream < conf.nbrTor; ++stream)
        values[stream] = NextMean();
    return readVerdict;
}

TRcCalStatus TestCalMeasures::ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                                  const TRcCalFlags&, int32_t, UTlLogFile*)
{
    for (int32_t value = 0; value < (shifts + 1) * conf.nbrTor; ++value)
        delays[value] = NextMean();
    return readVerdict;
}

TRcCalStatus TestCalMeasures::ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays,
                                                         const TRcCalFlags&, int32_t, UTlLogFile*)
{
    for (int32_t stream = 0; stream < conf.nbrTor; ++stream)
        delays[stream] = NextMean();
    return readVerdict;
}

TRcCalStatus TestCalMeasures::ReadTraceMultiSigma(const TRcChanConf& conf, double* values, double* sdevs,
                                                  const char*, int32_t, const TRcCalFlags&, UTlLogFile*)
{
    for (int32_t stream = 0; stream < conf.nbrTor; ++stream) {
        values[stream] = NextMean();
        sdevs[stream] = 0.0;
    }
    return readVerdict;
}

DDrStatus TestCalMeasures::ReadTraceSamples(const TRcChanDesc&, const void*& samples)
{
    samples = nullptr;
    return MORVANE_ERROR_NO_DATA;
}

bool TestCalMeasures::SetPath(MvPath path)
{
    m_journal.push_back("path " + std::to_string(path));
    return applySettings ? TRcCalibratorMeasuresA::SetPath(path) : true;
}

bool TestCalMeasures::SetTimeBaseConfigIntCk(double frequency)
{
    std::ostringstream line;
    line << "intclock " << frequency;
    m_journal.push_back(line.str());
    return applySettings ? TRcCalibratorMeasuresA::SetTimeBaseConfigIntCk(frequency) : clockValid;
}

bool TestCalMeasures::SetTimeBaseConfigExtCk(const ExtCkFreqType& type)
{
    m_journal.push_back("extclock " + std::to_string(type));
    return clockValid;
}

const TRcChanDesc* TestCalMeasures::GetDigChanDesc(int32_t channel) const
{
    const auto found = m_channels.find(channel);
    return found != m_channels.end() ? found->second.get() : nullptr;
}

bool TestCalMeasures::SetChannelFullScaleAndImp(const TRcChanDesc& chanDesc, const int32_t& input,
                                                const MvFixedFS& fullScale, const MvCalImpIndex& impIndex)
{
    m_journal.push_back("channel " + std::to_string(chanDesc.GetIntChanNbr()) + " input " +
                        std::to_string(input) + " fs " + std::to_string(fullScale) + " imp " +
                        std::to_string(impIndex));
    return applySettings
               ? TRcCalibratorMeasuresA::SetChannelFullScaleAndImp(chanDesc, input, fullScale, impIndex)
               : true;
}

bool TestCalMeasures::SetChannelBwLimit(const TRcChanDesc& chanDesc, const MvBandWidthLimit& bwLimit)
{
    m_journal.push_back("bwlimit " + std::to_string(chanDesc.GetIntChanNbr()) + " " +
                        std::to_string(bwLimit));
    return applySettings ? TRcCalibratorMeasuresA::SetChannelBwLimit(chanDesc, bwLimit) : true;
}

void TestCalMeasures::AddChannel(int32_t channel)
{
    m_channels[channel] = std::make_unique<TRcChanDesc>(m_desc, m_desc, nullptr, channel, 1, -1);
}
