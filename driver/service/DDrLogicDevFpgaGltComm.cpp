#include "DDrLogicDevFpgaGltComm.h"

#include "HW_ListExec.h"

DDrLogicDevFpgaGltComm::DDrLogicDevFpgaGltComm(DDrPartList& parts, TRcCalPartList& calParts,
                                               const TRcDescBoardA& desc, UTlAttrList& attributes,
                                               HW_Control* control, const MvFPGAType& fpgaType,
                                               const MvFPGAProg& progMode)
    : DDrLogicDevFpgaA(control, DDrFpgaFirmwareGltComm::FpgaNbr, fpgaType, GltRegConf, progMode),
      m_firmware(std::make_unique<DDrFpgaFirmwareGltComm>(desc, control)),
      m_memoryA(parts, calParts, attributes, control, m_firmware.get(), TRcDDrMemoryA::PositionAB),
      m_memoryB(parts, calParts, attributes, control, m_firmware.get(), TRcDDrMemoryA::PositionCD)
{}

DDrLogicDevFpgaGltComm::~DDrLogicDevFpgaGltComm() = default;

DDrStatus DDrLogicDevFpgaGltComm::Program(const char* path, int32_t modifier)
{
    DDrStatus status = DDrLogicDevFpgaA::Program(path, modifier);
    status.KeepWorse(m_memoryA.SelfCheck());
    status.KeepWorse(m_memoryB.SelfCheck());
    return status;
}

DDrStatus DDrLogicDevFpgaGltComm::TestDDrMemory(int32_t testType, int32_t x, int32_t y, int32_t* resultA,
                                                int32_t* resultB)
{
    DDrStatus status;
    if (resultA != nullptr) {
        status.KeepWorse(m_memoryA.TestDDrMemory(testType, x, y, resultA, nullptr));
    }
    if (resultB != nullptr) {
        status.KeepWorse(m_memoryB.TestDDrMemory(testType, x, y, resultB, nullptr));
    }
    return status;
}

void DDrLogicDevFpgaGltComm::GetDDr2Caliber(GEnCaliber::DDR2Calibers& calibers) const
{
    m_memoryA.GetCaliber(&calibers[TRcDDrMemoryA::PositionAB]);
    m_memoryB.GetCaliber(&calibers[TRcDDrMemoryA::PositionCD]);
}

DDrStatus DDrLogicDevFpgaGltComm::SetCaliber(const GEnCaliber::DDR2Calibers& calibers)
{
    DDrStatus status;
    for (TRcDDrMemoryLikeGLT9066* memory : {&m_memoryA, &m_memoryB}) {
        if (const auto entry = calibers.find(memory->GetPosition()); entry != calibers.end()) {
            status.KeepWorse(memory->SetCaliber(entry->second));
        }
    }
    return status;
}

DDrStatus DDrLogicDevFpgaGltComm::ConfigureDDr2(const GEnCaliber::DDR2Calibers* calibers)
{
    DDrStatus status;
    HW_ListExec unused("ConfigureDDr2 (Empty)");
    for (TRcDDrMemoryLikeGLT9066* memory : {&m_memoryA, &m_memoryB}) {
        status.KeepWorse(memory->Reset(unused));
        const auto entry = calibers != nullptr ? calibers->find(memory->GetPosition())
                                               : GEnCaliber::DDR2Calibers::const_iterator();
        if (calibers != nullptr && entry != calibers->end()) {
            status.KeepWorse(memory->SetCaliber(entry->second));
        } else {
            GEnMemoryDDR2Caliber own;
            memory->GetCaliber(&own);
            status.KeepWorse(memory->ApplyCaliber(own));
        }
    }
    return status;
}
