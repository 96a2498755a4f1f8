#pragma once

#include "UTlAttrLong.h"

#include <array>
#include <cstdint>
#include <memory>

class HW_Control;
class HW_RegisterA;
class TRcTOR166;
class UTlAttrList;

// One ADC input port of a TOR166: its five status registers and its
// alignment register, and the eleven attributes in which the capture
// calibration keeps the input-delay points of the port's bits and its
// margins (all -1 until calibrated).
class TRcTOR166AdcPort
{
public:
    enum Register : int32_t
    {
        BitSlip0Status = 0,
        BitSlip1Status,
        Idelay0Status,
        Idelay1Status,
        AlignmentStatus,
        AlignmentSet,
        NbrRegisters
    };
    static constexpr int32_t NbrAttributes = 11;

    TRcTOR166AdcPort(TRcTOR166& controller, UTlAttrList& attributes, int32_t port, HW_Control* control,
                     const char* registerPrefix, int32_t address, const char* attributePrefix);
    ~TRcTOR166AdcPort();
    TRcTOR166AdcPort(const TRcTOR166AdcPort&) = delete;
    TRcTOR166AdcPort& operator=(const TRcTOR166AdcPort&) = delete;

    HW_RegisterA& GetRegister(Register reg) const { return *m_registers[static_cast<size_t>(reg)]; }
    UTlAttrLong& GetAttribute(int32_t index) const { return *m_attributes[static_cast<size_t>(index)]; }
    int32_t GetPort() const { return m_port; }

private:
    void RemoveAttributes();
    UTlAttrList& m_attrList;
    int32_t m_port;
    std::array<std::unique_ptr<HW_RegisterA>, NbrRegisters> m_registers;
    std::array<std::unique_ptr<UTlAttrLong>, NbrAttributes> m_attributes;
};
