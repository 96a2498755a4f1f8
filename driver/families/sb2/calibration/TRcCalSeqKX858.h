#pragma once

#include "MvPath.h"
#include "TRcCalSeqSteps.h"

#include <cstdint>
#include <set>

class TRcCalDescKX858;
class TRcCalibratorMeasuresA;
class TRcChanDesc;
class TRcDescBoardA;

// The calibration sequences of the KX858 family, of the GLT boards that
// calibrate like it and of the generators: the builders the sync-bus
// families share, with the family's own memory, generator and TDC steps
// and no resynchronisation step.
class TRcCalSeqKX858 : public TRcCalSeqSteps
{
public:
    TRcCalSeqKX858(const char* serial, const TRcCalPartList& parts);
    ~TRcCalSeqKX858() override;

    // Whether the memory steps were built.
    bool GetIsValid() const { return m_valid; }

    void AddGEn();
    // The first memory, and the second when there are two.
    void AddDDR(int32_t nbrMemories);

protected:
    // Per TDC frequency of the description, the TDC step on path 0.
    void AddTdc(TRcCalibratorMeasuresA& measures, const TRcCalDescKX858& calDesc);
    // Every channel of the path's combination: its delay steps, every input,
    // impedance, full scale and bandwidth limit, its sampling-efficiency step
    // and, with the description's second-delay flag, its delay steps again.
    void AddPath(int32_t inputs, int32_t impedances, TRcCalibratorMeasuresA& measures,
                 const TRcCalDescKX858& calDesc, const MvPath& path);
    // Nothing on the boards whose front end has no trigger to calibrate.
    void AddTrigger(const TRcCalSeqSetup& setup, TRcCalibratorMeasuresA& measures,
                    const TRcChanDesc& chanDesc, int32_t input, const MvFixedFS& fullScale,
                    const MvCalImpIndex& impIndex) override;
    // The delay steps again after the sampling-efficiency step, when the
    // description asks for both.
    void AddSecondDelay(const std::set<double>& delayFrequencies, const TRcCalSeqSetup& setup,
                        const TRcCalDescKX858& calDesc);
    // What the full, path and fast sequences build before their body: the
    // memories, the generator, and the TDC unless the board takes its clock
    // from another on the sync bus.
    void AddFrameStart(int32_t nbrMemories, bool generator, TRcCalibratorMeasuresA& measures,
                       const TRcCalDescKX858& calDesc);

private:
    bool m_valid = false;
};
