#include "TRcSystemMonitor.h"

#include "HW_ListExec.h"
#include "HW_Reg32Bit.h"
#include "TRcFpgaFirmwareBrisa.h"
#include "UTlAttrList.h"

#include <string>

namespace {

constexpr TRcSystemMonitor::Row SysMonRows[] = {
    {TRcSystemMonitor::VccINT_V, "VccINT_V", 0, 0xFFC0, 6, 0.0029296875, 0.0},
    {TRcSystemMonitor::VccAux_V, "VccAux_V", 1, 0xFFC0, 6, 0.0029296875, 0.0},
    {TRcSystemMonitor::PCIe_12V_V, "PCIe_12V_V", 2, 0xFFC0, 6, 0.012865234375, 0.0},
    {TRcSystemMonitor::PCIe_12V_I, "PCIe_12V_I", 2, 0xFFC00000, 22, 0.0029208984375, 0.0},
    {TRcSystemMonitor::PCIe_3V3_V, "PCIe_3V3_V", 3, 0xFFC0, 6, 0.0039208984375, 0.0},
    {TRcSystemMonitor::PCIe_3V3_I, "PCIe_3V3_I", 3, 0xFFC00000, 22, 0.005755859375, 0.0},
    {TRcSystemMonitor::POS_VADJME_V, "POS_VADJME_V", 4, 0xFFC0, 6, 0.006310546875, 0.0},
    {TRcSystemMonitor::NEG_VADJME_V, "NEG_VADJME_V", 5, 0xFFC0, 6, -0.006103515625, 0.0},
    {TRcSystemMonitor::POS_5V_V, "POS_5V_V", 6, 0xFFC0, 6, 0.006310546875, 0.0},
    {TRcSystemMonitor::NEG_5V_V, "NEG_5V_V", 7, 0xFFC0, 6, -0.006103515625, 0.0},
};

constexpr double SysMonKelvinPerCode = 0.4922;
constexpr double SysMonKelvinAtZeroCelsius = 273.0;

} // namespace

const TRcSystemMonitor::Row* TRcSystemMonitor::FindRow(int32_t measure)
{
    for (const Row& row : SysMonRows) {
        if (row.measure == measure) {
            return &row;
        }
    }
    return nullptr;
}

TRcSystemMonitor::TRcSystemMonitor(UTlAttrList& attributes, const TRcFpgaFirmwareBrisa& firmware)
    : m_attributes(attributes), m_control(firmware.GetRegP(TRcFpgaFirmwareBrisa::SysMonCtrl)),
      m_status(firmware.GetRegP(TRcFpgaFirmwareBrisa::SysMonStatus)),
      m_attrTj(this, &TRcSystemMonitor::GetJunctionTemp, nullptr, "m_attrTjP", MvAttrAccessReadOnly,
               MvAttrCategoryInternal, MvAttrVisibilityPublic, 0, "SysMon_Tj")
{
    try {
        m_attributes.AddAttribute(&m_attrTj);
        for (const Row& row : SysMonRows) {
            const auto index = static_cast<size_t>(row.valueRegister);
            if (m_values[index] == nullptr) {
                m_values[index] = firmware.GetRegP(static_cast<TRcFpgaFirmwareBrisa::Register>(
                    TRcFpgaFirmwareBrisa::SysMonValue0 + row.valueRegister));
            }
            const std::string member = "m_attrMeasurePP[" + std::to_string(row.measure) + "]";
            const std::string name = std::string("SysMon_") + row.name;
            auto& attribute = m_attrMeasures[static_cast<size_t>(row.measure)];
            const auto getter = static_cast<double (TRcSystemMonitor::*)(const Measure&) const>(
                &TRcSystemMonitor::GetMeasure);
            attribute = std::make_unique<UTlAttrDoubleFunction1<TRcSystemMonitor, Measure>>(
                this, getter, nullptr, row.measure, member.c_str(), MvAttrAccessReadOnly,
                MvAttrCategoryInternal, MvAttrVisibilityPublic, 0, name.c_str());
            m_attributes.AddAttribute(attribute.get());
        }
    } catch (...) {
        // No destructor runs for a monitor whose construction threw.
        RemoveAttributes();
        throw;
    }
}

TRcSystemMonitor::~TRcSystemMonitor()
{
    RemoveAttributes();
}

void TRcSystemMonitor::RemoveAttributes()
{
    for (const auto& attribute : m_attrMeasures) {
        if (attribute) {
            m_attributes.RemoveAttribute(attribute.get());
        }
    }
    m_attributes.RemoveAttribute(&m_attrTj);
}

DDrStatus TRcSystemMonitor::Init(HW_ListExec& list)
{
    Write(list, *m_control, 1);
    return DDrStatus();
}

double TRcSystemMonitor::GetJunctionTemp() const
{
    const auto status = static_cast<uint32_t>(m_status->Get());
    return ((status >> 6) & 0x3FF) * SysMonKelvinPerCode - SysMonKelvinAtZeroCelsius;
}

bool TRcSystemMonitor::GetMeasure(int32_t measure, double* value) const
{
    if (measure < 0 || measure >= NbrMeasures) {
        return false;
    }
    double result = 0.0;
    if (measure == FPGA_Tj) {
        result = GetJunctionTemp();
    } else {
        const Row* row = FindRow(measure);
        if (row == nullptr) {
            return false;
        }
        const auto word = static_cast<uint32_t>(m_values[static_cast<size_t>(row->valueRegister)]->Get());
        result = ((word & row->mask) >> row->shift) * row->scale + row->offset;
    }
    if (value != nullptr) {
        *value = result;
    }
    return true;
}

double TRcSystemMonitor::GetMeasure(const Measure& measure) const
{
    double value = 0.0;
    GetMeasure(static_cast<int32_t>(measure), &value);
    return value;
}
