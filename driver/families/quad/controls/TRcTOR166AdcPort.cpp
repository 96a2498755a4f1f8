#include "TRcTOR166AdcPort.h"

#include "HW_Control.h"
#include "HW_Reg32BitRO.h"
#include "HW_Reg32BitWO.h"
#include "TRcTOR166.h"
#include "UTlAttrList.h"

#include <cstdio>
#include <string>

namespace {

struct Tor166PortAttribute
{
    const char* internal;
    const char* external;
};

constexpr Tor166PortAttribute Tor166PortAttributes[TRcTOR166AdcPort::NbrAttributes] = {
    {"attrIdelayCalPt0P", "%s_Port%i_IdelayCalPt_Bit0"},
    {"attrIdelayCalPt1P", "%s_Port%i_IdelayCalPt_Bit1"},
    {"attrIdelayCalPt2P", "%s_Port%i_IdelayCalPt_Bit2"},
    {"attrIdelayCalPt3P", "%s_Port%i_IdelayCalPt_Bit3"},
    {"attrIdelayCalPt4P", "%s_Port%i_IdelayCalPt_Bit4"},
    {"attrIdelayCalPt5P", "%s_Port%i_IdelayCalPt_Bit5"},
    {"attrIdelayCalPt6P", "%s_Port%i_IdelayCalPt_Bit6"},
    {"attrIdelayCalPt7P", "%s_Port%i_IdelayCalPt_Bit7"},
    {"attrIdelayCalPtOfP", "%s_Port%i_IdelayCalPt_BitOF"},
    {"attrIdelayNegMargin", "%s_Port%i_IdelayNegMargin"},
    {"attrIdelayPosMargin", "%s_Port%i_IdelayPosMargin"},
};

std::string Tor166PortText(const char* pattern, const char* prefix, int32_t port)
{
    char text[256];
    std::snprintf(text, sizeof text, pattern, prefix, static_cast<int>(port));
    return text;
}

} // namespace

TRcTOR166AdcPort::TRcTOR166AdcPort(TRcTOR166& controller, UTlAttrList& attributes, int32_t port,
                                   HW_Control* control, const char* registerPrefix, int32_t address,
                                   const char* attributePrefix)
    : m_attrList(attributes), m_port(port)
{
    const auto name = [&](const char* what) { return Tor166PortText(what, registerPrefix, port); };
    m_registers[BitSlip0Status] =
        std::make_unique<HW_Reg32BitRO>(control, name("%s Port %i Bit Slip 0 Status").c_str(), address);
    m_registers[BitSlip1Status] = std::make_unique<HW_Reg32BitRO>(
        control, name("%s Port %i Bit Slip 1 Status").c_str(), address + 0x04);
    m_registers[Idelay0Status] =
        std::make_unique<HW_Reg32BitRO>(control, name("%s Port %i Idelay 0 Status").c_str(), address + 0x08);
    m_registers[Idelay1Status] =
        std::make_unique<HW_Reg32BitRO>(control, name("%s Port %i Idelay 1 Status").c_str(), address + 0x0C);
    m_registers[AlignmentStatus] =
        std::make_unique<HW_Reg32BitRO>(control, name("%s Port %i Alignment Status").c_str(), address + 0x10);
    m_registers[AlignmentSet] =
        std::make_unique<HW_Reg32BitWO>(control, name("%s Port %i Alignment Set").c_str(), address + 0x10);
    const uint32_t board = control != nullptr ? static_cast<uint32_t>(control->GetBoardId()) : 0;
    const auto number = static_cast<int32_t>((board << 24) + static_cast<uint32_t>(port) +
                                             8u * static_cast<uint32_t>(controller.GetIndex()));
    try {
        for (int32_t index = 0; index < NbrAttributes; ++index) {
            const Tor166PortAttribute& row = Tor166PortAttributes[index];
            auto& attribute = m_attributes[static_cast<size_t>(index)];
            attribute = std::make_unique<UTlAttrLong>(
                -1, row.internal, MvAttrAccessReadOnly, MvAttrCategoryInternal, MvAttrVisibilityPrivate,
                number, Tor166PortText(row.external, attributePrefix, port).c_str());
            m_attrList.AddAttribute(attribute.get());
        }
    } catch (...) {
        // A constructor that throws (an allocation that fails) runs no
        // destructor: the list would keep the attributes registered so far,
        // which go with the port.
        RemoveAttributes();
        throw;
    }
}

TRcTOR166AdcPort::~TRcTOR166AdcPort()
{
    RemoveAttributes();
}

void TRcTOR166AdcPort::RemoveAttributes()
{
    for (const auto& attribute : m_attributes) {
        m_attrList.RemoveAttribute(attribute.get());
    }
}
