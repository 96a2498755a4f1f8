#include "DTmSimulatedDT.h"

#include "DTmDesc.h"
#include "DTmSimBoardJR576.h"
#include "DTmSimBoardJR596.h"
#include "DTmSimBoardJR598.h"

#include <algorithm>

namespace {

constexpr uint32_t KindWrite = 0;
constexpr uint32_t KindReadIncrementing = 1;
constexpr uint32_t KindReadFixed = 2;

std::unique_ptr<DTmSimBoardTDC> MakeBoard(int32_t model)
{
    if (model == DTmDesc::ModelJR576) {
        return std::make_unique<DTmSimBoardJR576>();
    }
    if (model == DTmDesc::ModelJR598) {
        return std::make_unique<DTmSimBoardJR598>();
    }
    return std::make_unique<DTmSimBoardJR596>();
}

} // namespace

DTmSimulatedDT::DTmSimulatedDT(DDrLogFile& logFile, const DDrModel& model, const DDrSimOptions& options,
                               const UTlIniFile& iniFile)
    : DDrDeviceSim(logFile, model, options, iniFile), m_desc(dynamic_cast<const DTmDesc*>(GetDDrDescP()))
{
    LogLine("DTmSimulatedDT::DTmSimulatedDT()\n");
    m_board = MakeBoard(static_cast<int32_t>(model.modelId));
}

DTmSimulatedDT::~DTmSimulatedDT()
{
    LogLine("DTmSimulatedDT::~DTmSimulatedDT()\n");
}

std::unique_ptr<DDrDeviceSim> DTmSimulatedDT::Make(DDrLogFile& logFile, const DDrModel& model,
                                                   const DDrSimOptions& options, const UTlIniFile& iniFile)
{
    return std::make_unique<DTmSimulatedDT>(logFile, model, options, iniFile);
}

void DTmSimulatedDT::ReadFromControlRegister(uint32_t* destination, uint32_t address, uint32_t count,
                                             bool incrementing)
{
    uint32_t value = 0;
    m_board->ReadReg(address, &value);
    LogLine("DTmSimulatedDT::ReadRegister(%p, %#06x, %u, %d) -> %#08x\n", static_cast<void*>(destination),
            address, count, incrementing ? 1 : 0, value);
    std::fill_n(destination, count, value);
}

void DTmSimulatedDT::WriteToControlRegister(uint32_t address, uint32_t value)
{
    LogLine("DTmSimulatedDT::WriteRegister(%#06x, %#08x)\n", address, value);
    m_board->WriteReg(address, value);
}

uint32_t DTmSimulatedDT::ReadWriteRegs(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                       uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8 || inLength / 8 < 1 + static_cast<uint64_t>(input[0])) {
        return WinInvalidParameter;
    }
    const std::lock_guard lock(m_board->Mutex());
    const uint32_t commands = input[0];
    const uint32_t fits = outLength / 4;
    uint32_t stored = 0;
    uint32_t answer = WinSuccess;
    for (uint32_t k = 0; k < commands && answer == WinSuccess; ++k) {
        const uint32_t command = input[2 + 2 * k];
        const uint32_t value = input[3 + 2 * k];
        const uint32_t kind = command >> 28;
        const uint32_t address = command & 0x0FFFFFFF;
        if (kind == KindWrite) {
            WriteToControlRegister(address, value);
        } else if (kind == KindReadIncrementing || kind == KindReadFixed) {
            const uint32_t words = std::min(value, fits - stored);
            ReadFromControlRegister(output + stored, address, words, kind == KindReadIncrementing);
            stored += words;
            if (words < value) {
                answer = WinBufferTooSmall;
            }
        }
    }
    *returned = 4 * (answer == WinSuccess ? std::max(std::min(input[1], fits), stored) : stored);
    return answer;
}

uint32_t DTmSimulatedDT::ReadData(const uint32_t* input, uint32_t inLength, uint32_t* output,
                                  uint32_t outLength, uint32_t* returned)
{
    if (inLength < 8) {
        return WinInvalidParameter;
    }
    const std::lock_guard lock(m_board->Mutex());
    LogLine("DTmSimulatedDT::ReadData(*(%p)=%d, %p, %p)", static_cast<const void*>(input),
            static_cast<int32_t>(input[1]), static_cast<void*>(output), static_cast<void*>(returned));
    uint32_t count = std::min(input[1], outLength / 4);
    m_board->ReadData(output, count);
    *returned = 4 * count;
    LogLine(" -> *(%p)=%d\n", static_cast<void*>(returned), static_cast<int32_t>(*returned));
    return input[1] > outLength / 4 ? WinBufferTooSmall : WinSuccess;
}

uint32_t DTmSimulatedDT::WaitForAcqEnd(uint32_t timeoutMs)
{
    return m_board->WaitForAcqEnd(timeoutMs);
}

uint32_t DTmSimulatedDT::WaitForProcEnd(uint32_t /*timeoutMs*/)
{
    return 0;
}
