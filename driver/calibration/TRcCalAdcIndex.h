#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvDelayCase.h"
#include "MvPath.h"

#include <array>
#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcCalSeqSetup;
class TRcLUVSetup;

// The key of the ADC and input-bias calibrations: the input, the impedance
// class, the path, the bandwidth limit, the full scale and the delay case a
// channel is acquired with.
class TRcCalAdcIndex
{
public:
    TRcCalAdcIndex() = default;
    // input: 0 input A, 1 input B.
    TRcCalAdcIndex(int32_t input, const MvCalImpIndex& impIndex, const MvPath& path,
                   const MvBandWidthLimit& bwLimit, const MvFixedFS& fullScale, const MvDelayCase& delayCase);

    // The input, impedance class, path, bandwidth limit and full scale of a
    // calibration step.
    TRcCalAdcIndex(const TRcCalSeqSetup& setup, const MvDelayCase& delayCase);

    // Input, impedance, path, bandwidth, full scale and delay case in turn.
    bool operator<(const TRcCalAdcIndex& other) const;

    // Six signed bytes: input, impedance, path, bandwidth limit, full scale,
    // delay case.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    // Stops at the first byte out of its range (a path not below nbrPath, a
    // negative one anywhere) with MORVANE_ERROR_CAL_FILE_CORRUPTED; each
    // member keeps the byte read. Valid only when all six passed.
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer, int32_t nbrPath);
    // Whether every member lies in the range a load accepts.
    bool IsStorable(int32_t nbrPath) const;
    // The Input to DelIndx columns of the correction listing.
    std::string& BuildCsvInfo(const TRcLUVSetup& luvSetup, std::string& text) const;

    bool IsValid() const { return m_valid; }
    int32_t GetInput() const { return m_input; }
    MvCalImpIndex GetImpIndex() const { return m_impIndex; }
    MvPath GetPath() const { return m_path; }
    MvBandWidthLimit GetBwLimit() const { return m_bwLimit; }
    MvFixedFS GetFullScale() const { return m_fullScale; }
    MvDelayCase GetDelayCase() const { return m_delayCase; }

private:
    // The highest value a file may hold for each member, in file order.
    static std::array<int32_t, 6> Highest(int32_t nbrPath);

    bool m_valid = false;
    int32_t m_input = 0;
    MvCalImpIndex m_impIndex = 0;
    MvPath m_path = 0;
    MvBandWidthLimit m_bwLimit = 0;
    MvFixedFS m_fullScale = 41;
    MvDelayCase m_delayCase = -100;
};
