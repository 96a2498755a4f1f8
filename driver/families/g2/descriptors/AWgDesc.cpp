#include "AWgDesc.h"

#include "DDrDescVarArray.h"
#include "DDrModel.h"
#include "GEnMemoryOption.h"
#include "MvModelOption.h"
#include "UTlCrt.h"

namespace {

enum class Kind : int32_t
{
    Byte,
    Short,
    Long,
    Flag
};

struct ItemRow
{
    const char* name;
    int32_t word;
    int32_t bit;
    int32_t width;
    int32_t count;
    Kind kind;
};

// The generator section on a module of interface kind 0; every item moves
// five words up on interface kind 2.
constexpr ItemRow ItemRows[AWgDesc::NbrItems] = {
    {"feType", 88, 0, 8, 1, Kind::Byte},       {"nbrChan", 88, 8, 8, 1, Kind::Byte},
    {"coupl", 88, 16, 8, 1, Kind::Byte},       {"varGain", 88, 24, 8, 1, Kind::Byte},
    {"minFS50", 89, 0, 8, 1, Kind::Byte},      {"maxFS50", 89, 8, 8, 1, Kind::Byte},
    {"minFSInf", 89, 16, 8, 1, Kind::Byte},    {"maxFSInf", 89, 24, 8, 1, Kind::Byte},
    {"fsSeq", 90, 0, 8, 1, Kind::Byte},        {"extraFS", 90, 8, 8, 3, Kind::Byte},
    {"offRange", 91, 0, 8, 16, Kind::Byte},    {"nbrFltr", 95, 0, 8, 1, Kind::Byte},
    {"genType", 96, 0, 8, 1, Kind::Byte},      {"muxFact", 96, 8, 8, 1, Kind::Byte},
    {"nbrBits", 96, 16, 8, 1, Kind::Byte},     {"nDACsCh", 96, 24, 8, 1, Kind::Byte},
    {"memory", 97, 0, 32, 1, Kind::Long},      {"tbType", 100, 0, 8, 1, Kind::Byte},
    {"chIleave", 100, 8, 8, 1, Kind::Byte},    {"extClk", 100, 24, 8, 1, Kind::Byte},
    {"maxSegs", 101, 0, 32, 1, Kind::Long},    {"zkBus", 102, 0, 1, 1, Kind::Flag},
    {"extVCO", 102, 1, 1, 1, Kind::Flag},      {"ownVCO", 102, 2, 1, 1, Kind::Flag},
    {"clkSeq", 104, 0, 8, 1, Kind::Byte},      {"minGRate", 104, 8, 8, 1, Kind::Byte},
    {"maxGRate", 104, 16, 8, 1, Kind::Byte},   {"commGR", 104, 24, 8, 5, Kind::Byte},
    {"maxTrDel", 106, 0, 32, 1, Kind::Long},   {"nbrDacGR", 107, 0, 8, 1, Kind::Byte},
    {"dacGR", 107, 8, 8, 4, Kind::Byte},       {"nbrTrig", 112, 8, 8, 1, Kind::Byte},
    {"trCoup", 113, 0, 16, 1, Kind::Short},    {"trSlope", 113, 16, 8, 1, Kind::Byte},
    {"trClass", 113, 24, 8, 1, Kind::Byte},    {"trigRng", 114, 0, 16, 1, Kind::Short},
    {"extClkRn", 114, 16, 16, 1, Kind::Short}, {"bBackup", 118, 8, 1, 1, Kind::Flag},
    {"nf866uRg", 118, 9, 1, 1, Kind::Flag},    {"nbrDevs", 118, 16, 4, 4, Kind::Long},
    {"devType0", 119, 0, 4, 1, Kind::Long},    {"devRegs0", 119, 4, 2, 1, Kind::Long},
    {"devType1", 119, 6, 4, 1, Kind::Long},    {"devRegs1", 119, 10, 2, 1, Kind::Long},
    {"devType2", 119, 12, 4, 1, Kind::Long},   {"devRegs2", 119, 16, 2, 1, Kind::Long},
    {"devType3", 119, 18, 4, 1, Kind::Long},   {"devRegs3", 119, 22, 2, 1, Kind::Long},
    {"devProg", 119, 24, 2, 4, Kind::Long},    {"fifoSz", 121, 0, 32, 1, Kind::Long},
    {"awgVersn", 127, 0, 16, 1, Kind::Short},  {"calConst", 127, 24, 8, 1, Kind::Byte},
};

constexpr DDrDescVarA::Type Relocating = DDrDescVarA::ShiftByLongLoad;

template <typename T>
std::unique_ptr<DDrDescVarA> MakeVar(DDrDescVarMap& map, const ItemRow& row, MvIface iface, MvDevType devType)
{
    return std::make_unique<DDrDescVarArray<T>>(map, row.name, row.width, row.word, row.bit, row.count,
                                                Relocating, false, iface, devType);
}

constexpr uint32_t OptionZkBus = 52;
constexpr uint32_t OptionBatteryBackup = 54;
constexpr uint32_t OptionAcOutput = 77;
constexpr int32_t CouplingsAcOutput = 16;

constexpr AWgDesc::Item DevTypes[AWgDesc::NbrLogicBlocks] = {AWgDesc::DevType0, AWgDesc::DevType1,
                                                             AWgDesc::DevType2, AWgDesc::DevType3};
constexpr AWgDesc::Item DevRegs[AWgDesc::NbrLogicBlocks] = {AWgDesc::DevRegs0, AWgDesc::DevRegs1,
                                                            AWgDesc::DevRegs2, AWgDesc::DevRegs3};

bool IsBlock(int32_t block)
{
    return block >= 0 && block < AWgDesc::NbrLogicBlocks;
}

} // namespace

AWgDesc::AWgDesc(MvIface iface, MvDevType devType) : TRcDescKX826(iface, devType)
{
    auto& map = Vars();
    for (const ItemRow& row : ItemRows) {
        switch (row.kind) {
        case Kind::Byte:
            m_items.push_back(MakeVar<int8_t>(map, row, iface, devType));
            break;
        case Kind::Short:
            m_items.push_back(MakeVar<int16_t>(map, row, iface, devType));
            break;
        case Kind::Long:
            m_items.push_back(MakeVar<int32_t>(map, row, iface, devType));
            break;
        case Kind::Flag:
            m_items.push_back(MakeVar<bool>(map, row, iface, devType));
            break;
        }
    }
}

AWgDesc::~AWgDesc() = default;

std::unique_ptr<DDrDesc> AWgDesc::Make(MvIface iface, MvDevType devType)
{
    return std::make_unique<AWgDesc>(iface, devType);
}

int32_t AWgDesc::Get(Item item, int32_t element) const
{
    if (item < 0 || item >= NbrItems) {
        return 0;
    }
    const uint32_t bits = m_items[static_cast<size_t>(item)]->GetBits(element);
    switch (ItemRows[item].kind) {
    case Kind::Byte:
        return static_cast<int8_t>(bits);
    case Kind::Short:
        return static_cast<int16_t>(bits);
    case Kind::Flag:
        return bits != 0 ? 1 : 0;
    case Kind::Long:
        break;
    }
    return static_cast<int32_t>(bits);
}

void AWgDesc::Set(Item item, int32_t value, int32_t element)
{
    if (item >= 0 && item < NbrItems) {
        m_items[static_cast<size_t>(item)]->SetBits(element, static_cast<uint32_t>(value));
    }
}

MvFPGAType AWgDesc::GetDevType(int32_t block) const
{
    return static_cast<MvFPGAType>(IsBlock(block) ? Get(DevTypes[block]) : 0);
}

int32_t AWgDesc::GetDevRegs(int32_t block) const
{
    return IsBlock(block) ? Get(DevRegs[block]) : 0;
}

void AWgDesc::BuildConfiguration(const char* serialBegin, int32_t serialNumber, int16_t cpldVersion,
                                 const DDrModel& model, const uint8_t* data, const uint16_t* words)
{
    TRcDescKX826::BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    BuildGeneratorBase();
    BuildNF86x(static_cast<int32_t>(model.modelId));
}

void AWgDesc::BuildGeneratorBase()
{
    struct Value
    {
        Item item;
        int32_t value;
    };
    static constexpr Value Base[] = {
        {FeType, 1},
        {NbrChan, 1},
        {Coupl, 8},
        {MinFS50, 13},
        {MaxFS50, 27},
        {MinFSInf, 13},
        {MaxFSInf, 27},
        {FsSeq, 1},
        {GenType, 1},
        {MuxFact, 16},
        {NbrBits, 8},
        {NDACsCh, 1},
        {Memory, 0x20000},
        {TbType, 1},
        {ChIleave, 0},
        {ExtClk, 1},
        {MaxSegs, 200},
        {ExtVCO, 1},
        {OwnVCO, 1},
        {ClkSeq, 3},
        {MinGRate, 84},
        {MaxGRate, 105},
        {MaxTrDel, 200000000},
        {NbrDacGR, 3},
        {NbrTrig, 1},
        {TrSlope, 3},
        {TrClass, 1},
        {FifoSz, 0x100000},
        {CalConst, 0},
        {TrCoup, 8},
        {TrigRng, 6000},
        {ExtClkRn, 4000},
        {BBackup, 0},
        {Nf866uRg, 0},
        {AwgVersn, 3},
    };
    for (const Value& value : Base) {
        Set(value.item, value.value);
    }
    for (int32_t element = 0; element < 7; ++element) {
        Set(OffRange, element < 4 ? 22 : 31, element);
    }
    static constexpr int32_t DacRates[4] = {105, 103, 102, 0};
    for (int32_t element = 0; element < 4; ++element) {
        Set(DacGR, DacRates[element], element);
    }
}

void AWgDesc::BuildNF86x(int32_t modelId)
{
    if (modelId != ModelNF866 && modelId != ModelNF863) {
        return;
    }
    Set(MinFS50, 22);
    Set(MaxFS50, 22);
    Set(MinFSInf, 0);
    Set(MaxFSInf, 0);
    for (int32_t element = 0; element < 16; ++element) {
        Set(OffRange, 0, element);
    }
    Set(ExtVCO, 0);
    Set(Nf866uRg, 1);
    Set(NbrDevs, 1, 0);
    Set(DevType0, 0);
    Set(DevRegs0, 0);
    Set(DevProg, 0, 0);
    if (modelId == ModelNF863) {
        Set(NbrTrig, 3);
        Set(FifoSz, 0x200000);
    }
}

std::string& AWgDesc::GetEepromInfos(std::string& text) const
{
    return TRcDescKX826::GetEepromInfos(text);
}

std::string& AWgDesc::GetEepromVersion(std::string& text) const
{
    TRcDescKX826::GetEepromVersion(text);
    char piece[32];
    if (UTlCrt::snprintf(piece, sizeof piece, "-G%02d", static_cast<int>(Get(AwgVersn))) > 0) {
        text += piece;
    }
    return text;
}

bool AWgDesc::IsValid() const
{
    return Get(GenType) == 1 && Get(FeType) == 1 && Get(TbType) == 1 && TRcDescKX826::IsValid();
}

bool AWgDesc::IsSupported() const
{
    return IsValid() && TRcDescKX826::IsSupported();
}

bool AWgDesc::IsSameVersion(const DDrDescA& other) const
{
    const auto* generator = dynamic_cast<const AWgDesc*>(&other);
    return generator != nullptr && generator->Get(AwgVersn) == Get(AwgVersn) &&
           TRcDescKX826::IsSameVersion(other);
}

bool AWgDesc::IsOptionPresent(const MvModelOption& option) const
{
    bool present = false;
    if (const GEnMemoryOption* memory = GEnMemoryOption::Find(option)) {
        present = Get(Memory) == memory->memory;
    } else if (option.id == OptionZkBus) {
        present = Get(ZkBus) != 0;
    } else if (option.id == OptionBatteryBackup) {
        present = Get(BBackup) != 0;
    } else if (option.id == OptionAcOutput) {
        present = Get(Coupl) == CouplingsAcOutput;
    }
    return present || TRcDescKX826::IsOptionPresent(option);
}

void AWgDesc::AddOption(const MvModelOption& option)
{
    if (const GEnMemoryOption* memory = GEnMemoryOption::Find(option)) {
        Set(Memory, memory->memory);
        Set(MaxSegs, memory->maxSegs);
    } else if (option.id == OptionZkBus) {
        Set(ZkBus, 1);
    } else if (option.id == OptionBatteryBackup) {
        Set(BBackup, 1);
    } else if (option.id == OptionAcOutput) {
        Set(Coupl, CouplingsAcOutput);
        Set(VarGain, 1);
    }
    TRcDescKX826::AddOption(option);
}

DDrDesc::BoardType AWgDesc::GetBoardType() const
{
    return static_cast<BoardType>(BoardTypeNF86x);
}
