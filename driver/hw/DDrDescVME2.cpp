#include "DDrDescVME2.h"

#include "UTlCrc.h"

UTlCrc const DDrDescVME2::s_crc;

DDrDescVME2::DDrDescVME2(MvIface iface, MvDevType devType)
    : DDrDesc(iface, devType),
      m_crc(std::make_unique<DDrDescVar<int32_t>>(Vars(), "crc", 32, DDrDescVarA::NbrRawWords - 1, 0,
                                                  DDrDescVarA::Fixed, iface, devType))
{}

DDrDescVME2::~DDrDescVME2() = default;

void DDrDescVME2::DecodeFromRaw(int32_t const* image)
{
    DDrDesc::DecodeFromRaw(image);
    m_crcCalc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
}

void DDrDescVME2::CodeIntoRaw(int32_t* image) const
{
    DDrDesc::CodeIntoRaw(image);
    uint32_t const crc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
    m_crc->Set(static_cast<int32_t>(crc));
    image[DDrDescVarA::NbrRawWords - 1] = static_cast<int32_t>(crc);
    m_crcCalc = crc;
}

bool DDrDescVME2::IsCrcOk() const
{
    return m_crcCalc == static_cast<uint32_t>(m_crc->Get());
}

bool DDrDescVME2::IsOptionPresent(MvModelOption const&) const
{
    return false;
}

void DDrDescVME2::AddOption(MvModelOption const&) {}
