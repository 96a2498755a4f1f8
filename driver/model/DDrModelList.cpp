#include "DDrModelList.h"
#include "UTlKeptTable.h"

#include "DDrStatus.h"
#include "MvStatusCodes.h"
#include "UTlFunc.h"

// One row of the model table as it is stored: option slots hold identifiers
// into the option vocabulary, used slots first, 0 for an empty slot.
struct DDrModelList::Model
{
    const char* name;
    uint32_t id;
    int32_t family;
    int32_t selfTestClass;
    int32_t iface;
    int32_t vendorVariant;
    int32_t devType;
    uint32_t windowSize;
    int32_t descKind;
    uint32_t options[DDrModel::NbrOptionSlots];
};

DDrModelList::Model const DDrModelList::s_Models[NbrModels] = {
    {"Unknown", 0, 15, 0, 0, 0, 0, 4096, 2, {}},
    {"KV360", 1, 6, 1, 0, 0, 1, 4096, 2, {11, 13, 58}},
    {"KV364", 2, 6, 1, 0, 0, 1, 4096, 2, {11, 13, 58}},
    {"KV336", 3, 6, 2, 0, 0, 1, 4096, 2, {11, 13, 58}},
    {"KV333", 4, 6, 1, 0, 0, 1, 4096, 2, {11, 13, 58}},
    {"KX336", 5, 0, 2, 0, 0, 1, 4096, 2, {11, 13, 53}},
    {"PXI-7236", 6, 0, 0, 0, 1, 1, 4096, 2, {11, 13, 53}},
    {"KV836", 7, 12, 2, 0, 0, 1, 4096, 2, {12, 14, 58}},
    {"KV833", 8, 12, 1, 0, 0, 1, 4096, 2, {12, 14, 58}},
    {"KV838", 9, 12, 1, 0, 0, 1, 4096, 2, {12, 14, 58}},
    {"KV839", 10, 7, 1, 2, 0, 1, 4096, 4, {12, 14, 61, 91}},
    {"KV839A", 11, 7, 1, 2, 0, 1, 4096, 4, {12, 14, 61, 91}},
    {"KV810", 12, 7, 1, 2, 0, 1, 4096, 4, {11, 13, 61, 91}},
    {"KV896", 13, 7, 2, 2, 0, 1, 4096, 4, {11, 13, 61, 67, 91}},
    {"KX896", 14, 1, 2, 0, 0, 1, 4096, 2, {12, 14, 53, 54}},
    {"KX840", 15, 1, 1, 0, 0, 1, 4096, 2, {11, 13, 53, 54}},
    {"KX826", 16, 1, 2, 0, 0, 1, 4096, 2, {11, 13, 53, 54, 57, 69}},
    {"PU3606", 17, 11, 0, 2, 0, 1, 16384, 3, {11, 67, 91}},
    {"KX338", 18, 11, 1, 2, 0, 1, 16384, 3, {14, 67, 91}},
    {"KX310", 19, 11, 1, 2, 0, 1, 16384, 3, {11, 67, 91}},
    {"KX310HZ", 20, 11, 1, 2, 0, 1, 16384, 3, {11, 67, 91}},
    {"KX396", 21, 11, 2, 2, 0, 1, 16384, 3, {13, 67, 91}},
    {"KX396HZ", 22, 11, 1, 2, 0, 1, 16384, 3, {13, 67, 91}},
    {"KX833", 23, 2, 1, 2, 0, 1, 4096, 3, {13, 15, 53, 54, 91}},
    {"KX893", 24, 2, 1, 2, 0, 1, 4096, 3, {12, 14, 53, 54, 91}},
    {"KX823", 25, 2, 1, 2, 0, 1, 4096, 3, {11, 13, 53, 54, 91}},
    {"KX823A", 26, 2, 2, 2, 0, 1, 4096, 3, {11, 13, 53, 54, 91}},
    {"KX823AR", 27, 2, 0, 2, 0, 1, 4096, 3, {11, 13, 53, 54, 91}},
    {"KX893A", 28, 2, 1, 2, 0, 1, 4096, 3, {12, 14, 53, 54, 91}},
    {"KX833A", 29, 2, 1, 2, 0, 1, 4096, 3, {13, 15, 53, 54, 91}},
    {"KOB762", 30, 13, 1, 1, 0, 1, 4096, 2, {11, 13, 55, 56, 57, 59}},
    {"KOB765", 31, 13, 1, 1, 0, 1, 4096, 2, {12, 14, 55, 56, 57, 59}},
    {"KOB767", 32, 13, 1, 1, 0, 1, 4096, 3, {13, 14, 55}},
    {"OB336", 33, 14, 0, 0, 0, 1, 4096, 2, {11, 13}},
    {"HQ366", 34, 8, 1, 2, 0, 1, 4096, 4, {2, 4, 91}},
    {"HQ363", 35, 8, 1, 2, 0, 1, 4096, 4, {4, 91}},
    {"HQ866", 36, 8, 2, 2, 0, 1, 4096, 4, {2, 4, 91}},
    {"HQ863", 37, 8, 2, 2, 0, 1, 4096, 4, {4, 91}},
    {"HQ860", 38, 9, 0, 2, 0, 1, 16384, 4, {39, 66, 70, 71, 72, 91}},
    {"HQ836", 39, 9, 0, 2, 0, 1, 16384, 4, {39, 66, 70, 71, 72, 91}},
    {"HQ810", 40, 9, 1, 2, 0, 1, 16384, 4, {39, 66, 70, 71, 72, 91}},
    {"HQ896", 41, 9, 2, 2, 0, 1, 16384, 4, {39, 66, 70, 71, 72, 74, 91}},
    {"HZ836", 42, 16, 1, 2, 0, 1, 16384, 3, {40, 68, 91}},
    {"HZ896", 43, 16, 2, 2, 0, 1, 16384, 3, {40, 91}},
    {"WZ836", 44, 17, 1, 2, 0, 1, 16384, 3, {40, 75, 87, 91}},
    {"WZ896", 45, 17, 2, 2, 0, 1, 16384, 3, {40, 75, 87, 91}},
    {"NF866", 46, 18, 1, 0, 0, 3, 4096, 10, {11, 13}},
    {"NF863", 47, 18, 1, 0, 0, 3, 4096, 10, {11, 13, 77}},
    {"KX388", 48, 4, 1, 2, 0, 1, 16384, 6, {24, 27, 28, 53, 73, 76, 81, 84, 91}},
    {"KX388HF", 49, 4, 1, 2, 0, 1, 16384, 6, {24, 27, 28, 53, 73, 76, 79, 80, 81, 84, 91}},
    {"KX388HZ", 50, 4, 1, 2, 0, 1, 16384, 6, {24, 27, 28, 53, 73, 76, 81, 84, 91}},
    {"KX308", 51, 4, 2, 2, 0, 1, 16384, 6, {23, 26, 27, 53, 73, 76, 81, 84, 91}},
    {"KX308HZ", 52, 4, 1, 2, 0, 1, 16384, 6, {23, 26, 27, 53, 73, 76, 81, 84, 91}},
    {"KX858", 53, 3, 2, 5, 0, 1, 16384, 6, {23, 26, 27, 53, 54, 73, 76, 81, 84}},
    {"KX858HF", 54, 3, 1, 5, 0, 1, 16384, 6, {23, 26, 27, 53, 54, 73, 76, 79, 80, 81, 84}},
    {"KX858HZ", 55, 3, 1, 5, 0, 1, 16384, 6, {23, 26, 27, 53, 54, 73, 76, 81, 84}},
    {"KX808", 56, 3, 1, 5, 0, 1, 16384, 6, {24, 27, 28, 53, 54, 73, 76, 81, 84}},
    {"KX808HF", 57, 3, 1, 5, 0, 1, 16384, 6, {24, 27, 28, 53, 54, 73, 76, 79, 80, 81, 84}},
    {"KX808HZ", 58, 3, 1, 5, 0, 1, 16384, 6, {24, 27, 28, 53, 54, 73, 76, 81, 84}},
    {"KX888", 59, 3, 1, 5, 0, 1, 16384, 6, {25, 28, 29, 53, 54, 73, 76, 81, 84}},
    {"KX888HF", 60, 3, 1, 5, 0, 1, 16384, 6, {25, 28, 29, 53, 54, 73, 76, 79, 80, 81, 84}},
    {"KX888HZ", 61, 3, 1, 5, 0, 1, 16384, 6, {25, 28, 29, 53, 54, 73, 76, 81, 84}},
    {"KX914", 62, 5, 1, 2, 0, 1, 4096, 5, {11, 12, 13, 53, 60, 65, 54, 62, 91}},
    {"KX915", 63, 5, 1, 2, 0, 1, 4096, 5, {11, 12, 13, 53, 60, 62, 65, 54, 91}},
    {"KX996", 64, 5, 2, 2, 0, 1, 4096, 5, {12, 13, 53, 62, 65, 54, 91}},
    {"KV164", 65, 10, 1, 2, 0, 1, 4096, 5, {11, 12, 13, 60, 65, 63, 91}},
    {"KV165", 66, 10, 1, 2, 0, 1, 4096, 5, {11, 12, 13, 60, 63, 65, 91}},
    {"KV136", 67, 10, 2, 2, 0, 1, 4096, 5, {11, 12, 13, 63, 65, 78, 91}},
    {"KV3966", 68, 19, 2, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3623E668", 69, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3623E669", 70, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3673ED85", 71, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3623EHZ3", 72, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3623EHZ8", 73, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"R3623EHZ9", 74, 19, 1, 4, 0, 1, 32768, 6, {83, 25, 24, 23, 21, 92}},
    {"KV3066", 75, 19, 1, 4, 0, 1, 32768, 6, {73, 76}},
    {"UNQVK", 76, 19, 1, 4, 0, 1, 32768, 6, {}},
    {"FRT3066", 77, 20, 1, 4, 0, 1, 32768, 7, {73, 86, 88}},
    {"FRT1066", 78, 20, 2, 4, 0, 1, 32768, 7, {73, 86, 88}},
    {"FRT9566", 79, 20, 1, 4, 0, 1, 32768, 7, {86, 88}},
    {"QNT8677", 80, 20, 1, 4, 0, 1, 32768, 7, {88}},
    {"QNT9066", 81, 21, 1, 4, 0, 5, 32768, 9, {88, 90}},
    {"ZNT8966", 82, 21, 1, 4, 0, 5, 32768, 9, {85, 86, 88}},
    {"XNT9966", 83, 23, 1, 4, 0, 6, 32768, 9, {73, 85, 86, 88, 90}},
    {"R3650E663", 84, 26, 0, 7, 0, 7, 32768, 1, {}},
    {"R3650E668", 85, 26, 0, 7, 0, 1, 32768, 1, {}},
    {"R3650E669", 86, 26, 0, 7, 0, 1, 32768, 1, {}},
    {"R3659E663", 87, 24, 2, 6, 0, 1, 65536, 0, {26, 89, 70}},
    {"JR596", 88, 22, 1, 2, 0, 4, 16384, 8, {}},
    {"JR576", 89, 22, 1, 2, 0, 4, 16384, 8, {}},
    {"JR598", 90, 22, 1, 2, 0, 4, 16384, 8, {}},
    {"R3629E", 91, 24, 0, 6, 0, 1, 65536, 0, {26}},
};

const MvModelOption DDrModelList::s_Options[NbrOptions] = {
    {0, "", MvModelOption::NoValue},
    {1, "A1M", 1048576},
    {2, "A2M", 2097152},
    {3, "A4M", 4194304},
    {4, "A8M", 8388608},
    {5, "M8K", 8192},
    {6, "M16K", 16384},
    {7, "M32K", 32768},
    {8, "M64K", 65536},
    {9, "M128K", 131072},
    {10, "M1M", 1048576},
    {11, "M2M", 2097152},
    {12, "M4M", 4194304},
    {13, "M8M", 8388608},
    {14, "M16M", 16777216},
    {15, "M32M", 33554432},
    {16, "M8K_", 8192},
    {17, "M16K_", 16384},
    {18, "M32K_", 32768},
    {19, "M64K_", 65536},
    {20, "M128K_", 131072},
    {21, "M8M_", 8388608},
    {22, "M16M_", 16777216},
    {23, "M32M_", 33554432},
    {24, "M64M_", 67108864},
    {25, "M128M_", 134217728},
    {26, "M256M", 268435456},
    {27, "M512M", 536870912},
    {28, "M1G", 1073741824},
    {29, "M2G", 2},
    {30, "M4G", 4},
    {31, "M8G", 8},
    {32, "M16G", 16},
    {33, "M32G", 32},
    {34, "M64G", 64},
    {35, "M128G", 128},
    {36, "M256G", 256},
    {37, "M512G", 512},
    {38, "M1T", 1024},
    {39, "P24MB", 8388608},
    {40, "P512MB", 1},
    {41, "P1GB", 2},
    {42, "P2GB", MvModelOption::NoValue},
    {43, "P4GB", MvModelOption::NoValue},
    {44, "P8GB", MvModelOption::NoValue},
    {45, "P16GB", MvModelOption::NoValue},
    {46, "P32GB", MvModelOption::NoValue},
    {47, "P64GB", MvModelOption::NoValue},
    {48, "P128GB", MvModelOption::NoValue},
    {49, "P256GB", MvModelOption::NoValue},
    {50, "P512GB", MvModelOption::NoValue},
    {51, "P1TB", MvModelOption::NoValue},
    {52, "ZKBus", 1},
    {53, "NoZKBus", 0},
    {54, "BtBkup", MvModelOption::NoValue},
    {55, "TVTrig", MvModelOption::NoValue},
    {56, "FE:100", MvModelOption::NoValue},
    {57, "FE:100Prog", MvModelOption::NoValue},
    {58, "StrtOnTrig", MvModelOption::NoValue},
    {59, "ExtTrig:10", MvModelOption::NoValue},
    {60, "HiRes_SR", MvModelOption::NoValue},
    {61, "Ext1kOhm", MvModelOption::NoValue},
    {62, "RevB", 0},
    {63, "RevA", 0},
    {64, "Only1Chan", MvModelOption::NoValue},
    {65, "FPGA1M", MvModelOption::NoValue},
    {66, "FPGALoadFix", MvModelOption::NoValue},
    {67, "FreqCntr", MvModelOption::NoValue},
    {68, "FrqDet", MvModelOption::NoValue},
    {69, "VXI-Clock", MvModelOption::NoValue},
    {70, "Avg", MvModelOption::NoValue},
    {71, "SSR", MvModelOption::NoValue},
    {72, "SSR+AdvTDC", MvModelOption::NoValue},
    {73, "NoLookUp", MvModelOption::NoValue},
    {74, "PiPo+TDC", MvModelOption::NoValue},
    {75, "-12Link", 2},
    {76, "8Bit", MvModelOption::NoValue},
    {77, "AC_Out", MvModelOption::NoValue},
    {78, "F400MSs", MvModelOption::NoValue},
    {79, "BW700MHz", 1},
    {80, "BW1GHz", 2},
    {81, "NoAdvTrig", MvModelOption::NoValue},
    {82, "NoSAR", 1},
    {83, "SAR", 0},
    {84, "HoldOff", MvModelOption::NoValue},
    {85, "NBSFDR", MvModelOption::NoValue},
    {86, "EnhDPU", MvModelOption::NoValue},
    {87, "HRODL", 5},
    {88, "L25", MvModelOption::NoValue},
    {89, "PeakTDC", MvModelOption::NoValue},
    {90, "DM1", MvModelOption::NoValue},
    {91, "NoIO", MvModelOption::NoValue},
    {92, "ADC_A", 0},
};

DDrModelList::DDrModelList()
{
    ModelNames();
    OptionNames();
}

const DDrModelList::NameIndex& DDrModelList::ModelNames()
{
    // Never destroyed by exit (an unload deletes it): an open or a model query while the program ends reads
    // it in another thread after exit has run the destructors of statics.
    static const NameIndex& names = UTlKeptTable::Make<NameIndex>([] {
        NameIndex index;
        for (Model const& row : s_Models) {
            index.insert_or_assign(row.name, row.id);
        }
        return index;
    }());
    return names;
}

const DDrModelList::NameIndex& DDrModelList::OptionNames()
{
    // Never destroyed by exit (an unload deletes it): an open or a model query while the program ends reads
    // it in another thread after exit has run the destructors of statics.
    static const NameIndex& names = UTlKeptTable::Make<NameIndex>([] {
        NameIndex index;
        for (MvModelOption const& entry : s_Options) {
            index.insert_or_assign(entry.name, entry.id);
        }
        return index;
    }());
    return names;
}

DDrModel DDrModelList::GetModel(uint32_t modelId)
{
    const Model& row = s_Models[modelId < NbrModels ? modelId : 0];
    DDrModel model{row.name,
                   static_cast<DDrModelId>(row.id),
                   row.family,
                   row.selfTestClass,
                   static_cast<MvIface>(row.iface),
                   row.vendorVariant,
                   static_cast<MvDevType>(row.devType),
                   row.windowSize,
                   row.descKind,
                   {}};
    for (int slot = 0; slot < DDrModel::NbrOptionSlots; ++slot) {
        model.options[slot] = GetOption(row.options[slot]);
    }
    return model;
}

DDrModel DDrModelList::GetModelFromName(const std::string& name)
{
    const NameIndex& names = ModelNames();
    const auto found = names.find(std::string_view(name));
    return GetModel(found == names.end() ? 0 : found->second);
}

const MvModelOption& DDrModelList::GetOption(const uint32_t& optionId)
{
    return s_Options[optionId < NbrOptions ? optionId : 0];
}

const MvModelOption& DDrModelList::GetOption(const char* name)
{
    if (name == nullptr) {
        return s_Options[0];
    }
    const NameIndex& names = OptionNames();
    const auto found = names.find(std::string_view(name));
    return s_Options[found == names.end() ? 0 : found->second];
}

const char* DDrModelList::GetOptionString(uint32_t optionId)
{
    return GetOption(optionId).name;
}

DDrStatus DDrModelList::GetModelList(MvDevType devType, char* buffer, int32_t size)
{
    std::string text;
    for (const Model& row : s_Models) {
        if (devType != MvDevTypeNone && row.devType != devType) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += row.name;
    }
    return ClipIntoBuffer(buffer, size, text);
}

DDrStatus DDrModelList::GetModelOptions(uint32_t modelId, std::string& text)
{
    const DDrModel model = GetModel(modelId);
    if (model.modelId == DDrModelIdUnknown) {
        return DDrStatus(MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    }
    for (const MvModelOption& option : model.options) {
        if (option.id == 0) {
            continue;
        }
        if (!text.empty()) {
            text += ',';
        }
        text += option.name;
    }
    return DDrStatus(VI_SUCCESS);
}

DDrStatus DDrModelList::GetModelOptions(const char* name, char* buffer, int32_t size)
{
    if (name == nullptr) {
        return DDrStatus(MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    }
    std::string text;
    const DDrStatus status = GetModelOptions(GetModelFromName(name).modelId, text);
    if (status.GetCode() != VI_SUCCESS) {
        return status;
    }
    return ClipIntoBuffer(buffer, size, text);
}

// A buffer without room (a size of 0 or less) is reported like one too small,
// and nothing is written.
DDrStatus DDrModelList::ClipIntoBuffer(char* buffer, int32_t size, const std::string& text)
{
    return UTlFunc::ClipStringIntoChar(buffer, size > 0 ? static_cast<uint32_t>(size) : 0u, text);
}
