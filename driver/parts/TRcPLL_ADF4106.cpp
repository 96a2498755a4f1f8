#include "TRcPLL_ADF4106.h"

#include "DDrStatus.h"
#include "HW_ListExec.h"
#include "HW_Reg32BitWO.h"

namespace {

constexpr uint32_t Adf4106InitLatch = 0x1FFE8300;
constexpr uint32_t Adf4106FunctionLatch = 0x1FFE8200;
constexpr uint32_t Adf4106ReferenceCounter = 0x00000400;
constexpr uint32_t Adf4106NCounter = 0x20190100;

} // namespace

TRcPLL_ADF4106::TRcPLL_ADF4106(HW_Control* control, uint32_t base)
    : m_referenceCounter(
          std::make_unique<HW_Reg32BitWO>(control, "PLL Reference Counter/Reg", static_cast<int32_t>(base))),
      m_nCounter(std::make_unique<HW_Reg32BitWO>(control, "PLL N Register", static_cast<int32_t>(base + 4))),
      m_functionLatch(
          std::make_unique<HW_Reg32BitWO>(control, "PLL Function Latch/Reg", static_cast<int32_t>(base + 8))),
      m_initLatch(
          std::make_unique<HW_Reg32BitWO>(control, "PLL Init Latch/Reg", static_cast<int32_t>(base + 12)))
{}

TRcPLL_ADF4106::~TRcPLL_ADF4106() = default;

DDrStatus TRcPLL_ADF4106::Init(HW_ListExec& list)
{
    Write(list, *m_initLatch, Adf4106InitLatch);
    Write(list, *m_functionLatch, Adf4106FunctionLatch);
    Write(list, *m_referenceCounter, Adf4106ReferenceCounter);
    Write(list, *m_nCounter, Adf4106NCounter);
    return DDrStatus();
}
