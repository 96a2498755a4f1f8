#pragma once

#include "MvCalImpIndex.h"
#include "MvChannelCodes.h"
#include "MvPath.h"
#include "MvTrigComparators.h"
#include "TRcDescTrigA.h"

#include <array>
#include <cstdint>
#include <string>

class DDrStatus;
class TRcCalBinFileBufferIn;
class TRcCalBinFileBufferOut;
class TRcLUVSetup;

// The key of an internal-trigger calibration: the input, the impedance
// class, the class of full scales the calibration serves, the path, the
// internal channel, the comparator and the class of couplings. Full scales
// and couplings that share calibration values share a class.
class TRcCalIntTrigIndex
{
public:
    TRcCalIntTrigIndex() = default;
    // input: 0 input A, 1 input B.
    TRcCalIntTrigIndex(int32_t input, const MvCalImpIndex& impIndex, const MvFixedFS& fullScale, MvPath path,
                       int32_t intChan, const MvTrigComparators& comparator,
                       const TRcDescTrigA::TrgCouplAndImp& coupling);

    // Input, impedance, full-scale class, path, channel, comparator and
    // coupling class in turn.
    bool operator<(const TRcCalIntTrigIndex& other) const;

    bool IsValid() const { return m_valid; }
    int32_t GetInput() const { return m_input; }
    MvCalImpIndex GetImpIndex() const { return m_impIndex; }
    MvFixedFS GetFsClass() const { return m_fsClass; }
    MvPath GetPath() const { return m_path; }
    int32_t GetIntChan() const { return m_intChan; }
    MvTrigComparators GetComparator() const { return m_comparator; }
    // 1 for the AC and HF-reject couplings, 0 for the others.
    int32_t GetCouplClass() const { return m_couplClass; }
    // The full scale and the coupling the key was made for; neither takes
    // part in the order.
    MvFixedFS GetFullScale() const { return m_fullScale; }
    TRcDescTrigA::TrgCouplAndImp GetCoupling() const { return m_coupling; }

    // 1 for the couplings AC, HF reject and AC 50 Ohm.
    static int32_t CouplingClass(const TRcDescTrigA::TrgCouplAndImp& coupling);

    // The seven key members as 32-bit values (28 bytes). A load checks each
    // value against its range, as unsigned; the key changes only when every
    // value was read and passed.
    DDrStatus CalSaveTo(TRcCalBinFileBufferOut& buffer) const;
    DDrStatus CalLoadFrom(TRcCalBinFileBufferIn& buffer);
    // Whether every member lies in the range a load accepts.
    bool IsStorable() const;
    // The listing's columns Input to DelIndx, the last one empty, each
    // followed by its comma.
    std::string& BuildCsvInfo(const TRcLUVSetup& luvSetup, std::string& text) const;

private:
    // The seven key members in file order.
    std::array<int32_t, 7> Values() const;

    bool m_valid = false;
    int32_t m_input = 0;
    MvCalImpIndex m_impIndex = 0;
    MvFixedFS m_fsClass = 41;
    MvPath m_path = -1;
    int32_t m_intChan = -10000;
    MvTrigComparators m_comparator = 0;
    int32_t m_couplClass = 0;
    MvFixedFS m_fullScale = 41;
    TRcDescTrigA::TrgCouplAndImp m_coupling = 0;
};
