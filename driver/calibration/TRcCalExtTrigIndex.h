#pragma once

#include "MvChannelCodes.h"
#include "MvTrigComparators.h"
#include "TRcDescTrigA.h"

#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;

// The key of an external-trigger calibration: the full scale, the
// comparator and the class of couplings (1 for the AC and HF-reject ones).
class TRcCalExtTrigIndex
{
public:
    TRcCalExtTrigIndex() = default;
    TRcCalExtTrigIndex(const MvFixedFS& fullScale, const MvTrigComparators& comparator,
                       const TRcDescTrigA::TrgCouplAndImp& coupling);
    TRcCalExtTrigIndex(const TRcCalExtTrigIndex&) = default;
    TRcCalExtTrigIndex& operator=(const TRcCalExtTrigIndex&) = default;
    virtual ~TRcCalExtTrigIndex();

    // Full scale, comparator and coupling class in turn.
    bool operator<(const TRcCalExtTrigIndex& other) const;

    bool IsValid() const { return m_valid; }
    MvFixedFS GetFullScale() const { return m_fullScale; }
    MvTrigComparators GetComparator() const { return m_comparator; }
    int32_t GetCouplClass() const { return m_couplClass; }

    // Full scale, comparator and coupling class as 32-bit values (12
    // bytes); a load changes the key only when all three passed their
    // ranges, read as unsigned.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    // Whether every member lies in the range a load accepts.
    bool IsStorable() const;
    // The listing's columns Input to DelIndx: only the coupling and the
    // full scale are filled, each column followed by its comma.
    std::string& BuildCsvInfo(std::string& text) const;

private:
    bool m_valid = false;
    MvFixedFS m_fullScale = 41;
    MvTrigComparators m_comparator = 0;
    int32_t m_couplClass = 0;
};
