#pragma once

#include "UTlAttrCoherentDouble.h"
#include "UTlAttrCoherentEnum.h"
#include "UTlAttrCoherentLong.h"
#include "UTlSetupBase.h"

#include <array>
#include <cstdint>
#include <memory>

class TRcDescSupportA;
class UTlAttrList;

// One control I/O connector of a module: a front-panel I/O with its signal
// and trigger veto, the trigger output with its level and
// resynchronisation, or a PXI trigger line, 10 MHz reference or star
// trigger. A connector has only the attributes of its kind.
class TRcSupportControlIO : public UTlSetupBase
{
public:
    // Kind 1 is a front-panel I/O; kinds 3 and 4 the trigger output, whose
    // signal is a level in volts; 5 the PXI trigger lines, 6 the PXI 10 MHz
    // reference, 7 the PXI star trigger; 0, 2 and 8 have no attribute.
    static constexpr int32_t KindFrontPanel = 1;
    static constexpr int32_t KindTrigOut = 3;
    static constexpr int32_t KindTrigOutNarrow = 4;
    static constexpr int32_t KindPxiTrig = 5;
    static constexpr int32_t KindPxiRef10MHz = 6;
    static constexpr int32_t KindPxiStar = 7;
    static constexpr int32_t NbrKinds = 9;
    static constexpr int32_t NbrSignals = 32;

    // A kind of 9 or more is taken as 0. The index gives the letter of a
    // front-panel I/O's client names ("ctrlIOA..." for connector 1).
    TRcSupportControlIO(UTlAttrList& attrList, int32_t index, const TRcDescSupportA& supportDesc,
                        int32_t kind, const Visibility& visibility, bool registerAttributes);
    TRcSupportControlIO(const TRcSupportControlIO&) = delete;
    TRcSupportControlIO& operator=(const TRcSupportControlIO&) = delete;
    ~TRcSupportControlIO() override;

    void BackAnnotate() override;
    void SaveSetup() override;
    DDrStatus Update() override;
    TRcSupportControlIO& Copy(const TRcSupportControlIO& other);

    // The trigger output's level in millivolts (rounded), else the signal
    // selection; 0 without a signal.
    int32_t GetSignal() const;
    // Requests the signal selection, or the trigger output's level in
    // millivolts; not supported without a signal.
    DDrStatus SetSignal(int32_t value);
    // The resynchronisation of the trigger output; 0 without one.
    int32_t GetQual1() const { return m_qual1 ? m_qual1->Get() : 0; }
    // The trigger veto; 0 without one.
    double GetQual2() const { return m_qual2 ? m_qual2->Get() : 0.0; }
    DDrStatus SetQual1(int32_t value);
    DDrStatus SetQual2(double value);
    int32_t GetConnectorKind() const { return m_connectorKind; }
    // Whether the connector carries a setting at all.
    bool HasSignal() const { return m_signalChoice || m_signalNumber || m_signal; }

protected:
    UTlAttrList& m_attrList;
    // The signal selection: a choice for kinds 1, 6 and 7, a number for
    // kind 5.
    std::unique_ptr<UTlAttrCoherentEnum> m_signalChoice;
    std::unique_ptr<UTlAttrCoherentLong> m_signalNumber;
    std::unique_ptr<UTlAttrCoherentDouble> m_signal;
    std::unique_ptr<UTlAttrCoherentEnum> m_qual1;
    std::unique_ptr<UTlAttrCoherentDouble> m_qual2;
    std::array<bool, NbrSignals> m_signalAvailable{};
    int32_t m_connectorKind;

private:
    void Build(int32_t index, const TRcDescSupportA& supportDesc);
    void Register();
    void Unregister();
    // Every attribute the connector has, for the operations they share.
    template <typename Action> void ForEach(Action action) const;
};
