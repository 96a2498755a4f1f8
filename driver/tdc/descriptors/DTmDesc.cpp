#include "DTmDesc.h"

#include "DDrModel.h"
#include "DDrModelList.h"
#include "MvModelOption.h"
#include "UTlCrt.h"

#include <algorithm>

namespace {

constexpr DDrDescVarA::Type Shifted = DDrDescVarA::ShiftByLongLoad;

struct MemoryOption
{
    uint32_t id;
    uint32_t size;
};

constexpr MemoryOption MemoryOptions[] = {{12, 0x400000}, {13, 0x800000}, {14, 0x1000000}, {15, 0x2000000}};

const MemoryOption* FindMemoryOption(const MvModelOption& option)
{
    for (const MemoryOption& memory : MemoryOptions) {
        if (memory.id == option.id) {
            return &memory;
        }
    }
    return nullptr;
}

// Appends one formatted piece of at most 255 characters.
template <typename... Args> void Append(std::string& text, const char* format, Args... args)
{
    char piece[256];
    if (UTlCrt::snprintf(piece, sizeof piece, format, args...) > 0) {
        text += piece;
    }
}

bool IsTdcModel(int32_t id)
{
    return id == DTmDesc::ModelJR596 || id == DTmDesc::ModelJR576 || id == DTmDesc::ModelJR598;
}

} // namespace

DTmDesc::DTmDesc(MvIface iface, MvDevType devType) : DDrDescPCI(iface, devType)
{
    auto& map = Vars();
    m_inputType = std::make_unique<DDrDescVar<int8_t>>(map, "inputType", 8, 25, 0, Shifted, iface, devType);
    m_nbrInputs = std::make_unique<DDrDescVar<int8_t>>(map, "nbrInputs", 8, 25, 8, Shifted, iface, devType);
    m_nbrTimings =
        std::make_unique<DDrDescVar<int8_t>>(map, "nbrTimings", 8, 25, 16, Shifted, iface, devType);
    m_coupl = std::make_unique<DDrDescVar<int8_t>>(map, "coupl", 8, 25, 24, Shifted, iface, devType);
    m_geneType = std::make_unique<DDrDescVar<int8_t>>(map, "geneType", 8, 26, 0, Shifted, iface, devType);
    m_tbType = std::make_unique<DDrDescVar<int8_t>>(map, "tbType", 8, 40, 0, Shifted, iface, devType);
    m_chIleave = std::make_unique<DDrDescVar<int8_t>>(map, "chIleave", 8, 40, 8, Shifted, iface, devType);
    m_trType = std::make_unique<DDrDescVar<int8_t>>(map, "trType", 8, 52, 0, Shifted, iface, devType);
    m_nbrExtTr = std::make_unique<DDrDescVar<int8_t>>(map, "nbrExtTr", 8, 52, 8, Shifted, iface, devType);
    m_bBackup = std::make_unique<DDrDescVar<bool>>(map, "bBackup", 1, 64, 8, Shifted, iface, devType);
    m_pxiRegs = std::make_unique<DDrDescVar<bool>>(map, "pxiRegs", 1, 64, 9, Shifted, iface, devType);
    m_memTest = std::make_unique<DDrDescVar<bool>>(map, "memTest", 1, 64, 10, Shifted, iface, devType);
    m_nbrDevs = std::make_unique<DDrDescVarArray<int32_t>>(map, "nbrDevs", 4, 65, 16, NbrLogicBlocks, Shifted,
                                                           false, iface, devType);
    m_devProg = std::make_unique<DDrDescVarArray<MvFPGAProg>>(map, "devProg", 8, 68, 0, NbrLogicBlocks,
                                                              Shifted, false, iface, devType);
    m_dtmVersn = std::make_unique<DDrDescVar<int16_t>>(map, "dtmVersn", 16, 79, 0, Shifted, iface, devType);
    m_correct = std::make_unique<DDrDescVarArray<uint8_t>>(map, "correct", 8, 56, 0, NbrCorrections, Shifted,
                                                           false, iface, devType);
    m_instrType = std::make_unique<DDrDescVar<int8_t>>(map, "instrType", 8, 24, 0, Shifted, iface, devType);
    static const char* const TypeNames[NbrLogicBlocks] = {"devType0", "devType1", "devType2", "devType3"};
    static const char* const RegsNames[NbrLogicBlocks] = {"devRegs0", "devRegs1", "devRegs2", "devRegs3"};
    for (int32_t block = 0; block < NbrLogicBlocks; ++block) {
        const int32_t word = 66 + block / 2;
        const int32_t bit = 16 * (block % 2);
        m_devType[block] = std::make_unique<DDrDescVar<MvFPGAType>>(map, TypeNames[block], 10, word, bit,
                                                                    Shifted, iface, devType);
        m_devRegs[block] = std::make_unique<DDrDescVar<MvFPGARegConf>>(map, RegsNames[block], 6, word,
                                                                       bit + 10, Shifted, iface, devType);
    }
}

DTmDesc::~DTmDesc() = default;

std::unique_ptr<DDrDesc> DTmDesc::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<DTmDesc>(iface, devType);
}

void DTmDesc::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                 const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    DDrDescPCI::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    const auto id = static_cast<int32_t>(model.modelId);
    if (IsTdcModel(id)) {
        m_dtmModelId = id;
        m_instrType->Set(0);
        m_inputType->Set(1);
        m_nbrInputs->Set(id == ModelJR576 ? 6 : 12);
        m_nbrTimings->Set(12);
        m_coupl->Set(0);
        m_tbType->Set(1);
        m_chIleave->Set(1);
        m_trType->Set(1);
        m_nbrExtTr->Set(2);
        m_bBackup->Set(false);
        m_pxiRegs->Set(false);
        m_nbrDevs->Set(0, 1);
        m_devType[0]->Set(MvFPGATypeXC2VP20);
        m_devRegs[0]->Set(2);
        m_devProg->Set(0, 1);
        m_memorySize = 0;
        m_dtmVersn->Set(2);
        m_memTest->Set(id == ModelJR576);
    }
    if (data != nullptr) {
        for (int32_t index = 0; index < NbrCorrections; ++index) {
            m_correct->Set(index, data[index]);
        }
    }
}

void DTmDesc::DecodeFromRaw(const int32_t* image)
{
    DDrDescPCI::DecodeFromRaw(image);
    const DDrModel& model = DDrModelList::GetModelFromName(GetIdentifier().c_str());
    m_dtmModelId = static_cast<int32_t>(model.modelId);
}

std::string& DTmDesc::GetEepromInfos(std::string& text) const
{
    text += "correctP";
    for (int32_t index = 0; index < NbrCorrections; ++index) {
        Append(text, " %02x", static_cast<unsigned>(m_correct->Get(index)));
    }
    text += "\n";
    Append(text, "inputType %3i  nbrInputs %2i  nbrTimings %7i  coupling %1i\n", m_inputType->Get(),
           m_nbrInputs->Get(), m_nbrTimings->Get(), m_coupl->Get());
    Append(text, "genType %5i  tbType %5i  chanInterleave %3i  trType %3i  nbrExtTrig %1i\n",
           m_geneType->Get(), m_tbType->Get(), m_chIleave->Get(), m_trType->Get(), m_nbrExtTr->Get());
    text += m_bBackup->Get() ? "batBackup YES" : "batBackup  no";
    text += m_pxiRegs->Get() ? "  pxiReg   YES" : "  pxiReg    no";
    Append(text, "  VersionDTmEEPROM %i", static_cast<int>(m_dtmVersn->Get()));
    return DDrDescPCI::GetEepromInfos(text);
}

std::string& DTmDesc::GetEepromVersion(std::string& text) const
{
    DDrDescPCI::GetEepromVersion(text);
    Append(text, "-T%02d", static_cast<int>(m_dtmVersn->Get()));
    return text;
}

bool DTmDesc::IsValid() const
{
    return WhichDTm() != 3 && DDrDescPCI::IsValid();
}

bool DTmDesc::IsSameVersion(const DDrDescA& other) const
{
    const auto* tdc = dynamic_cast<const DTmDesc*>(&other);
    return tdc != nullptr && tdc->m_dtmVersn->Get() == m_dtmVersn->Get();
}

bool DTmDesc::IsSupported() const
{
    return IsValid() && DDrDescPCI::IsSupported();
}

bool DTmDesc::IsOptionPresent(const MvModelOption& option) const
{
    if (const MemoryOption* memory = FindMemoryOption(option)) {
        return m_memorySize == memory->size;
    }
    return DDrDescPCI::IsOptionPresent(option);
}

void DTmDesc::AddOption(const MvModelOption& option)
{
    if (const MemoryOption* memory = FindMemoryOption(option)) {
        m_memorySize = memory->size;
    }
    DDrDescPCI::AddOption(option);
}

DDrDesc::BoardType DTmDesc::GetBoardType() const
{
    return static_cast<BoardType>(BoardTypeTDC);
}

int32_t DTmDesc::GetTdcCorrections(uint8_t* bytes, int32_t size) const
{
    if (bytes == nullptr) {
        return 0;
    }
    const int32_t count = std::clamp(size, 0, NbrCorrections);
    for (int32_t index = 0; index < count; ++index) {
        bytes[index] = m_correct->Get(index);
    }
    return count;
}

int32_t DTmDesc::GetModeAcqSupported(uint32_t* out) const
{
    uint32_t modes = 0;
    switch (m_dtmModelId) {
    case ModelJR596:
        modes = AcqCalibration | AcqStandard;
        break;
    case ModelJR576:
        modes = AcqCalibration | AcqTimeOfFlight;
        break;
    case ModelJR598:
        modes = AcqStandard;
        break;
    default:
        return -1;
    }
    if (out != nullptr) {
        *out = modes;
    }
    return 0;
}

int32_t DTmDesc::GetModeAcqDefault(uint32_t* out) const
{
    if (!IsTdcModel(m_dtmModelId)) {
        return -1;
    }
    if (out != nullptr) {
        *out = m_dtmModelId == ModelJR576 ? AcqTimeOfFlight : AcqStandard;
    }
    return 0;
}

int32_t DTmDesc::GetModeReadSupported(uint32_t acqMode, uint32_t* out) const
{
    uint32_t modes = 0;
    if (acqMode == AcqStandard && (m_dtmModelId == ModelJR596 || m_dtmModelId == ModelJR598)) {
        modes = 0x40000001u;
    } else if (acqMode == AcqTimeOfFlight && m_dtmModelId == ModelJR576) {
        modes = 0x2u;
    } else if (acqMode == AcqCalibration && IsTdcModel(m_dtmModelId)) {
        modes = 0x80000000u;
    } else {
        return -1;
    }
    if (out != nullptr) {
        *out = modes;
    }
    return 0;
}

int32_t DTmDesc::GetModeLoad(uint32_t acqMode, uint32_t readModes, int32_t* out) const
{
    int32_t routine = 0;
    const bool standardRead = readModes == 0x1u || readModes == 0x40000000u;
    if (acqMode == AcqStandard && standardRead && m_dtmModelId == ModelJR596) {
        routine = 2;
    } else if (acqMode == AcqStandard && standardRead && m_dtmModelId == ModelJR598) {
        routine = 3;
    } else if (acqMode == AcqTimeOfFlight && readModes == 0x2u && m_dtmModelId == ModelJR576) {
        routine = 4;
    } else if (acqMode == AcqCalibration && readModes == 0x80000000u &&
               (m_dtmModelId == ModelJR596 || m_dtmModelId == ModelJR576)) {
        routine = 1;
    } else {
        return -1;
    }
    if (out != nullptr) {
        *out = routine;
    }
    return 0;
}

bool DTmDesc::GetSingleShotSupported() const
{
    return m_dtmModelId == ModelJR596 || m_dtmModelId == ModelJR598;
}

MvFPGAType DTmDesc::GetlogDevType(int32_t block) const
{
    return block >= 0 && block < NbrLogicBlocks ? m_devType[block]->Get() : MvFPGAType{};
}

MvFPGARegConf DTmDesc::GetlogDevRegs(int32_t block) const
{
    return block >= 0 && block < NbrLogicBlocks ? m_devRegs[block]->Get() : 0;
}

MvFPGAProg DTmDesc::GetlogDevProg(int32_t block) const
{
    return m_devProg->Get(block);
}

int32_t DTmDesc::GetNbrDevs(int32_t block) const
{
    return m_nbrDevs->Get(block);
}
