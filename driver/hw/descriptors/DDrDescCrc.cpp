#include "DDrDescCrc.h"

#include "UTlCrc.h"

const UTlCrc DDrDescCrc::s_crc;

DDrDescCrc::DDrDescCrc(MvIface iface, MvDevType devType)
    : DDrDesc(iface, devType),
      m_crc(std::make_unique<DDrDescVar<int32_t>>(Vars(), "crc", 32, DDrDescVarA::NbrRawWords - 1, 0,
                                                  DDrDescVarA::Fixed, iface, devType))
{}

DDrDescCrc::~DDrDescCrc() = default;

void DDrDescCrc::DecodeFromRaw(const int32_t* image)
{
    DDrDesc::DecodeFromRaw(image);
    m_crcCalc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
}

void DDrDescCrc::CodeIntoRaw(int32_t* image) const
{
    DDrDesc::CodeIntoRaw(image);
    const uint32_t crc = CrcOfWords(s_crc, image, DDrDescVarA::NbrRawWords - 1);
    m_crc->Set(static_cast<int32_t>(crc));
    image[DDrDescVarA::NbrRawWords - 1] = static_cast<int32_t>(crc);
    m_crcCalc = crc;
}

bool DDrDescCrc::IsCrcOk() const
{
    return m_crcCalc == static_cast<uint32_t>(m_crc->Get());
}

bool DDrDescCrc::IsOptionPresent(const MvModelOption&) const
{
    return false;
}

void DDrDescCrc::AddOption(const MvModelOption&) {}
