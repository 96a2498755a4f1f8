#include "DDrDescPCIe.h"

#include "UTlCrc.h"

UTlCrc const DDrDescPCIe::s_crc;

DDrDescPCIe::DDrDescPCIe(MvIface iface, MvDevType devType)
    : DDrDesc(iface, devType),
      m_crc(std::make_unique<DDrDescVar<int32_t>>(Vars(), "crc", 32, DDrDescVarA::NbrRawWords - 1, 0,
                                                  DDrDescVarA::Fixed, iface, devType))
{}

DDrDescPCIe::~DDrDescPCIe() = default;

void DDrDescPCIe::DecodeFromRaw(int32_t const* image)
{
    DDrDesc::DecodeFromRaw(image);
    m_crcCalc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
}

void DDrDescPCIe::CodeIntoRaw(int32_t* image) const
{
    DDrDesc::CodeIntoRaw(image);
    uint32_t const crc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
    m_crc->Set(static_cast<int32_t>(crc));
    image[DDrDescVarA::NbrRawWords - 1] = static_cast<int32_t>(crc);
    m_crcCalc = crc;
}

bool DDrDescPCIe::IsCrcOk() const
{
    return m_crcCalc == static_cast<uint32_t>(m_crc->Get());
}

bool DDrDescPCIe::IsOptionPresent(MvModelOption const&) const
{
    return false;
}

void DDrDescPCIe::AddOption(MvModelOption const&) {}
