#pragma once

#include "MvReadTypes.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcAcqSetup;
class TRcDescBoardA;
class UTlAttrList;

// Which read modes, and for each which data types, a readout may use with
// the acquisition mode in force; published as read-only attributes. The
// byte readouts ask it before they read.
class TRcReadSetup : public UTlSetupBase
{
public:
    static constexpr int32_t NbrReadModes = 12;
    static constexpr int32_t NbrReadTypes = 5;

    TRcReadSetup(UTlAttrList& attrList, const TRcDescBoardA& boardDesc, const TRcAcqSetup& acqSetup,
                 const Visibility& visibility);
    TRcReadSetup(const TRcReadSetup&) = delete;
    TRcReadSetup& operator=(const TRcReadSetup&) = delete;
    ~TRcReadSetup() override;

    // The setup holds no settings of its own.
    void BackAnnotate() override {}
    void SaveSetup() override {}
    // Recomputes the availabilities from the coherent acquisition mode.
    DDrStatus Update() override;
    TRcReadSetup& Copy(const TRcReadSetup&) { return *this; }

    // Whether the pair is supported for the loaded acquisition mode.
    bool IsSupported(const MvReadDataMode& mode, const MvReadType& type) const;

private:
    void RemoveAttributes();
    UTlAttrList& m_attrList;
    const TRcDescBoardA& m_boardDesc;
    const TRcAcqSetup& m_acqSetup;
    UTlAttrCoherentEnum m_availReadModes;
    std::array<bool, NbrReadModes> m_modeAvailable{};
    std::array<std::unique_ptr<UTlAttrCoherentEnum>, NbrReadModes> m_availReadTypes;
    std::array<std::array<bool, NbrReadTypes>, NbrReadModes> m_typeAvailable{};
};
