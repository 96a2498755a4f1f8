#include "DDrFpgaFirmwareGlt.h"

#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "HW_RegInd32Bit.h"
#include "TRcDescBoardA.h"

namespace {

constexpr MvFPGARegConf GltRegConf = 1;
constexpr uint32_t GltDefaultPage = 0;

} // namespace

DDrFpgaFirmwareGlt::DDrFpgaFirmwareGlt(const TRcDescBoardA& desc, HW_Control* control, int32_t fpgaNbr,
                                       const char* prefix, std::span<const Row> rows, int32_t idRow)
    : DDrFpgaFirmware(control, GltRegConf, fpgaNbr), m_desc(desc), m_direct(control, GltRegConf, fpgaNbr),
      m_idRow(idRow)
{
    HW_Reg32Bit* selector = m_direct.GetRegP(PageSelectorNumber);
    for (const Row& row : rows) {
        if (row.secondMezzanine && !desc.GetHasPU3()) {
            m_rows.push_back(nullptr);
        } else if (row.page == DirectOnly) {
            m_rows.push_back(m_direct.GetRegP(row.number));
        } else {
            const HW_Reg32Bit* window = m_direct.GetRegP(NbrUserRegs + row.number);
            m_paged.push_back(std::make_unique<HW_RegInd32Bit>(
                control, selector, static_cast<uint32_t>(row.page), GltDefaultPage, prefix, row.name,
                MvAttrAccessReadWrite, window->GetAddress()));
            m_rows.push_back(m_paged.back().get());
        }
    }
}

DDrFpgaFirmwareGlt::~DDrFpgaFirmwareGlt() = default;

DDrStatus DDrFpgaFirmwareGlt::LogicDeviceIO(int32_t reg, int32_t count, int32_t* data, int32_t readWrite,
                                            int32_t modifier, bool absolute)
{
    return m_direct.LogicDeviceIO(reg, count, data, readWrite, modifier, absolute);
}

bool DDrFpgaFirmwareGlt::IsSupported()
{
    uint32_t id = 0;
    HW_ListExec list("CheckFPGA ID");
    Read(list, Reg(m_idRow), &id);
    Execute(list);
    const uint32_t version = id & VersionMask;
    switch (id & GenerationMask) {
    case 0x00000:
        return version >= 1536;
    case 0x10000:
    case 0x20000:
        return version >= 256;
    default:
        return false;
    }
}

DDrStatus DDrFpgaFirmwareGlt::Init(HW_ListExec&)
{
    return DDrStatus();
}

HW_Reg32Bit* DDrFpgaFirmwareGlt::GetDirectRegP(int32_t number) const
{
    return number >= 0 && number < 32 ? m_direct.GetRegP(number) : nullptr;
}

HW_RegInd32Bit* DDrFpgaFirmwareGlt::GetIndirectRegP(int32_t number, int32_t page) const
{
    if (number < FirstPagedNumber || number > LastPagedNumber) {
        return nullptr;
    }
    for (const auto& reg : m_paged) {
        if (reg->GetIndirectAddress() == static_cast<uint32_t>(page) &&
            reg->GetAddress() == m_direct.GetRegP(NbrUserRegs + number)->GetAddress()) {
            return reg.get();
        }
    }
    return nullptr;
}

HW_RegisterA* DDrFpgaFirmwareGlt::GetRow(int32_t row) const
{
    return row >= 0 && static_cast<size_t>(row) < m_rows.size() ? m_rows[static_cast<size_t>(row)] : nullptr;
}

DDrStatus DDrFpgaFirmwareGlt::ReadDcm(const char* listName, int32_t dcmRow)
{
    uint32_t value = 0;
    HW_ListExec list(listName);
    Read(list, Reg(dcmRow), &value);
    return Execute(list);
}
