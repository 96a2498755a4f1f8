#pragma once

#include <cstdint>
#include <optional>

// One control I/O connector of a module: a front-panel I/O with its signal
// and trigger veto, the trigger output with its level and
// resynchronisation, or a PXI trigger line, 10 MHz reference or star
// trigger. A connector has only the settings of its kind.
class TRcSupportControlIO
{
public:
    // The trigger output, whose signal is a level in volts.
    static constexpr int32_t KindTrigOut = 3;
    static constexpr int32_t KindTrigOutNarrow = 4;

    TRcSupportControlIO(const TRcSupportControlIO&) = delete;
    TRcSupportControlIO& operator=(const TRcSupportControlIO&) = delete;
    virtual ~TRcSupportControlIO();

    // The trigger output's level in millivolts (rounded), else the signal
    // selection; 0 without a signal.
    int32_t GetSignal() const;
    // The resynchronisation of the trigger output; 0 without one.
    int32_t GetQual1() const { return m_qual1.value_or(0); }
    // The trigger veto in seconds; 0 without one.
    double GetQual2() const { return m_qual2.value_or(0.0); }
    int32_t GetConnectorKind() const { return m_connectorKind; }

protected:
    TRcSupportControlIO() = default;

    std::optional<int32_t> m_signalLong;
    std::optional<double> m_signal;
    std::optional<int32_t> m_qual1;
    std::optional<double> m_qual2;
    int32_t m_connectorKind = 0;
};
