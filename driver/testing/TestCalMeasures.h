#pragma once

#include "TRcCalibratorMeasuresA.h"
#include "TRcChanDesc.h"

#include <deque>
#include <map>
#include <memory>
#include <string>
#include <vector>

class TRcDesc;

// A measurement service whose reads a test scripts and whose settings a
// step applies are written to a journal ("path 3", "intclock 1e+09",
// "channel 1 input 0 fs 12 imp 1" ...); with applySettings they also reach
// the calibration setup it is bound to.
class TestCalMeasures : public TRcCalibratorMeasuresA
{
public:
    // The descriptor gives the channels and the sample width.
    TestCalMeasures(const TRcDesc& desc, std::vector<std::string>& journal,
                    TRcBoard* measuredBoard = nullptr);
    ~TestCalMeasures() override;

    // Each read takes the next scripted mean (0 once they are used up) and
    // answers readVerdict.
    TRcCalStatus ReadTraceAverage(const TRcChanConf& conf, double* mean, double* sdev,
                                  ADCAverageTraceType position, const char* name, const TRcCalFlags& flags,
                                  int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiAverage(const TRcChanConf& conf, double* means, const char* name,
                                       int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiDelay(const TRcChanConf& conf, double* delays, int32_t shifts,
                                     const TRcCalFlags& flags, int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiDelaySineFit(const TRcChanConf& conf, double* delays, const TRcCalFlags& flags,
                                            int32_t acqNbr, UTlLogFile* log) override;
    TRcCalStatus ReadTraceMultiSigma(const TRcChanConf& conf, double* means, double* sdevs, const char* name,
                                     int32_t acqNbr, const TRcCalFlags& flags, UTlLogFile* log) override;
    void SetTimeBaseWithCalibrationVCOSettings(const TRcVcoSetting&) const override {}
    int32_t GetMaxNominalSamples() const override { return maxNominalSamples; }
    int32_t GetArraySize() const override { return maxNominalSamples + SkippedSamples; }

    bool SetPath(MvPath path) override;
    bool SetTimeBaseConfigIntCk(double frequency) override;
    bool SetTimeBaseConfigExtCk(const ExtCkFreqType& type) override;
    const TRcChanDesc* GetDigChanDesc(int32_t channel) const override;
    bool SetChannelFullScaleAndImp(const TRcChanDesc& chanDesc, const int32_t& input,
                                   const MvFixedFS& fullScale, const MvCalImpIndex& impIndex) override;
    bool SetChannelBwLimit(const TRcChanDesc& chanDesc, const MvBandWidthLimit& bwLimit) override;
    std::string GetCalibrationPath() const override { return calibrationPath; }

    // Gives the board a digitizer channel of that internal number.
    void AddChannel(int32_t channel);
    void SetLUVSetup(TRcLUVSetup* setup) { luvSetup = setup; }
    using TRcCalibratorMeasuresA::BindCalibrationSetup;

    std::deque<double> means;
    TRcCalStatus readVerdict{TRcCalStatus::CalSucceed};
    bool clockValid = true;
    bool applySettings = false;
    int32_t maxNominalSamples = 1000;
    std::string calibrationPath;

protected:
    // The double reads no trace.
    DDrStatus ReadTraceSamples(const TRcChanDesc&, const void*& samples) override;

private:
    double NextMean();

    const TRcDesc& m_desc;
    std::vector<std::string>& m_journal;
    std::map<int32_t, std::unique_ptr<TRcChanDesc>> m_channels;
};
