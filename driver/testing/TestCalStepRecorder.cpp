#include "TestCalStepRecorder.h"

#include "TRcCalPartList.h"
#include "TRcCalSeq.h"
#include "TestCalSeqSteps.h"

class TestCalStepRecorder::Recording : public TRcCal
{
public:
    Recording(TRcCal& part, std::vector<std::string>& steps)
        : TRcCal(part.GetId()), m_part(part), m_steps(steps)
    {}

    TRcCalStatus Calibrate(const TRcCalFlags& flags, const TRcCalSeqSetup& setup,
                           TRcCalibratorMeasuresA& measures, UTlLogFile& logFile, int32_t stepIndex,
                           double temperature, DDrCalProgress& progress) override
    {
        m_steps.push_back(TestStepName(TRcCalSeq::Step(GetId(), setup)));
        return m_part.Calibrate(flags, setup, measures, logFile, stepIndex, temperature, progress);
    }
    void CalClear(TRcCalibratorMeasuresA& measures, const TRcCalFlags& flags,
                  const TRcCalSeqSetup& setup) override
    {
        m_part.CalClear(measures, flags, setup);
    }
    void CalCsvOutput(const TRcLUVSetup& setup, UTlLogFile& logFile) override
    {
        m_part.CalCsvOutput(setup, logFile);
    }
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const override { return m_part.CalSaveTo(buffer); }
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer) override { return m_part.CalLoadFrom(buffer); }

private:
    TRcCal& m_part;
    std::vector<std::string>& m_steps;
};

TestCalStepRecorder::TestCalStepRecorder(TRcCalPartList& parts) : m_parts(parts)
{
    for (const auto& [id, part] : parts.GetParts()) {
        m_originals.push_back(part);
        m_recordings.push_back(std::make_unique<Recording>(*part, m_steps));
    }
    for (size_t index = 0; index < m_originals.size(); ++index) {
        m_parts.Remove(m_originals[index]);
        m_parts.Add(m_recordings[index].get());
    }
}

TestCalStepRecorder::~TestCalStepRecorder()
{
    for (size_t index = 0; index < m_originals.size(); ++index) {
        m_parts.Remove(m_recordings[index].get());
        m_parts.Add(m_originals[index]);
    }
}
