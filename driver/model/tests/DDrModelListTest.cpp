#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "DDrModelList.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

namespace {

// The model table and the option vocabulary as published, one row per line:
// id | name | family | self-test class | interface | vendor variant |
// device type | window | descriptor kind | option ids.
constexpr char ExpectedModelRows[] = R"(
| 0 | "Unknown" | 15 | 0 | 0 | 0 | 0 | 4096 | 2 | none |
| 1 | "KV360" | 6 | 1 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 58 |
| 2 | "KV364" | 6 | 1 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 58 |
| 3 | "KV336" | 6 | 2 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 58 |
| 4 | "KV333" | 6 | 1 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 58 |
| 5 | "KX336" | 0 | 2 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 53 |
| 6 | "PXI-7236" | 0 | 0 | 0 | 1 | 1 | 4096 | 2 | 11, 13, 53 |
| 7 | "KV836" | 12 | 2 | 0 | 0 | 1 | 4096 | 2 | 12, 14, 58 |
| 8 | "KV833" | 12 | 1 | 0 | 0 | 1 | 4096 | 2 | 12, 14, 58 |
| 9 | "KV838" | 12 | 1 | 0 | 0 | 1 | 4096 | 2 | 12, 14, 58 |
| 10 | "KV839" | 7 | 1 | 2 | 0 | 1 | 4096 | 4 | 12, 14, 61, 91 |
| 11 | "KV839A" | 7 | 1 | 2 | 0 | 1 | 4096 | 4 | 12, 14, 61, 91 |
| 12 | "KV810" | 7 | 1 | 2 | 0 | 1 | 4096 | 4 | 11, 13, 61, 91 |
| 13 | "KV896" | 7 | 2 | 2 | 0 | 1 | 4096 | 4 | 11, 13, 61, 67, 91 |
| 14 | "KX896" | 1 | 2 | 0 | 0 | 1 | 4096 | 2 | 12, 14, 53, 54 |
| 15 | "KX840" | 1 | 1 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 53, 54 |
| 16 | "KX826" | 1 | 2 | 0 | 0 | 1 | 4096 | 2 | 11, 13, 53, 54, 57, 69 |
| 17 | "PU3606" | 11 | 0 | 2 | 0 | 1 | 16384 | 3 | 11, 67, 91 |
| 18 | "KX338" | 11 | 1 | 2 | 0 | 1 | 16384 | 3 | 14, 67, 91 |
| 19 | "KX310" | 11 | 1 | 2 | 0 | 1 | 16384 | 3 | 11, 67, 91 |
| 20 | "KX310HZ" | 11 | 1 | 2 | 0 | 1 | 16384 | 3 | 11, 67, 91 |
| 21 | "KX396" | 11 | 2 | 2 | 0 | 1 | 16384 | 3 | 13, 67, 91 |
| 22 | "KX396HZ" | 11 | 1 | 2 | 0 | 1 | 16384 | 3 | 13, 67, 91 |
| 23 | "KX833" | 2 | 1 | 2 | 0 | 1 | 4096 | 3 | 13, 15, 53, 54, 91 |
| 24 | "KX893" | 2 | 1 | 2 | 0 | 1 | 4096 | 3 | 12, 14, 53, 54, 91 |
| 25 | "KX823" | 2 | 1 | 2 | 0 | 1 | 4096 | 3 | 11, 13, 53, 54, 91 |
| 26 | "KX823A" | 2 | 2 | 2 | 0 | 1 | 4096 | 3 | 11, 13, 53, 54, 91 |
| 27 | "KX823AR" | 2 | 0 | 2 | 0 | 1 | 4096 | 3 | 11, 13, 53, 54, 91 |
| 28 | "KX893A" | 2 | 1 | 2 | 0 | 1 | 4096 | 3 | 12, 14, 53, 54, 91 |
| 29 | "KX833A" | 2 | 1 | 2 | 0 | 1 | 4096 | 3 | 13, 15, 53, 54, 91 |
| 30 | "KOB762" | 13 | 1 | 1 | 0 | 1 | 4096 | 2 | 11, 13, 55, 56, 57, 59 |
| 31 | "KOB765" | 13 | 1 | 1 | 0 | 1 | 4096 | 2 | 12, 14, 55, 56, 57, 59 |
| 32 | "KOB767" | 13 | 1 | 1 | 0 | 1 | 4096 | 3 | 13, 14, 55 |
| 33 | "OB336" | 14 | 0 | 0 | 0 | 1 | 4096 | 2 | 11, 13 |
| 34 | "HQ366" | 8 | 1 | 2 | 0 | 1 | 4096 | 4 | 2, 4, 91 |
| 35 | "HQ363" | 8 | 1 | 2 | 0 | 1 | 4096 | 4 | 4, 91 |
| 36 | "HQ866" | 8 | 2 | 2 | 0 | 1 | 4096 | 4 | 2, 4, 91 |
| 37 | "HQ863" | 8 | 2 | 2 | 0 | 1 | 4096 | 4 | 4, 91 |
| 38 | "HQ860" | 9 | 0 | 2 | 0 | 1 | 16384 | 4 | 39, 66, 70, 71, 72, 91 |
| 39 | "HQ836" | 9 | 0 | 2 | 0 | 1 | 16384 | 4 | 39, 66, 70, 71, 72, 91 |
| 40 | "HQ810" | 9 | 1 | 2 | 0 | 1 | 16384 | 4 | 39, 66, 70, 71, 72, 91 |
| 41 | "HQ896" | 9 | 2 | 2 | 0 | 1 | 16384 | 4 | 39, 66, 70, 71, 72, 74, 91 |
| 42 | "HZ836" | 16 | 1 | 2 | 0 | 1 | 16384 | 3 | 40, 68, 91 |
| 43 | "HZ896" | 16 | 2 | 2 | 0 | 1 | 16384 | 3 | 40, 91 |
| 44 | "WZ836" | 17 | 1 | 2 | 0 | 1 | 16384 | 3 | 40, 75, 87, 91 |
| 45 | "WZ896" | 17 | 2 | 2 | 0 | 1 | 16384 | 3 | 40, 75, 87, 91 |
| 46 | "NF866" | 18 | 1 | 0 | 0 | 3 | 4096 | 10 | 11, 13 |
| 47 | "NF863" | 18 | 1 | 0 | 0 | 3 | 4096 | 10 | 11, 13, 77 |
| 48 | "KX388" | 4 | 1 | 2 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 73, 76, 81, 84, 91 |
| 49 | "KX388HF" | 4 | 1 | 2 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 73, 76, 79, 80, 81, 84, 91 |
| 50 | "KX388HZ" | 4 | 1 | 2 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 73, 76, 81, 84, 91 |
| 51 | "KX308" | 4 | 2 | 2 | 0 | 1 | 16384 | 6 | 23, 26, 27, 53, 73, 76, 81, 84, 91 |
| 52 | "KX308HZ" | 4 | 1 | 2 | 0 | 1 | 16384 | 6 | 23, 26, 27, 53, 73, 76, 81, 84, 91 |
| 53 | "KX858" | 3 | 2 | 5 | 0 | 1 | 16384 | 6 | 23, 26, 27, 53, 54, 73, 76, 81, 84 |
| 54 | "KX858HF" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 23, 26, 27, 53, 54, 73, 76, 79, 80, 81, 84 |
| 55 | "KX858HZ" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 23, 26, 27, 53, 54, 73, 76, 81, 84 |
| 56 | "KX808" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 54, 73, 76, 81, 84 |
| 57 | "KX808HF" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 54, 73, 76, 79, 80, 81, 84 |
| 58 | "KX808HZ" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 24, 27, 28, 53, 54, 73, 76, 81, 84 |
| 59 | "KX888" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 25, 28, 29, 53, 54, 73, 76, 81, 84 |
| 60 | "KX888HF" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 25, 28, 29, 53, 54, 73, 76, 79, 80, 81, 84 |
| 61 | "KX888HZ" | 3 | 1 | 5 | 0 | 1 | 16384 | 6 | 25, 28, 29, 53, 54, 73, 76, 81, 84 |
| 62 | "KX914" | 5 | 1 | 2 | 0 | 1 | 4096 | 5 | 11, 12, 13, 53, 60, 65, 54, 62, 91 |
| 63 | "KX915" | 5 | 1 | 2 | 0 | 1 | 4096 | 5 | 11, 12, 13, 53, 60, 62, 65, 54, 91 |
| 64 | "KX996" | 5 | 2 | 2 | 0 | 1 | 4096 | 5 | 12, 13, 53, 62, 65, 54, 91 |
| 65 | "KV164" | 10 | 1 | 2 | 0 | 1 | 4096 | 5 | 11, 12, 13, 60, 65, 63, 91 |
| 66 | "KV165" | 10 | 1 | 2 | 0 | 1 | 4096 | 5 | 11, 12, 13, 60, 63, 65, 91 |
| 67 | "KV136" | 10 | 2 | 2 | 0 | 1 | 4096 | 5 | 11, 12, 13, 63, 65, 78, 91 |
| 68 | "KV3966" | 19 | 2 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 69 | "R3623E668" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 70 | "R3623E669" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 71 | "R3673ED85" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 72 | "R3623EHZ3" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 73 | "R3623EHZ8" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 74 | "R3623EHZ9" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 83, 25, 24, 23, 21, 92 |
| 75 | "KV3066" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | 73, 76 |
| 76 | "UNQVK" | 19 | 1 | 4 | 0 | 1 | 32768 | 6 | none |
| 77 | "FRT3066" | 20 | 1 | 4 | 0 | 1 | 32768 | 7 | 73, 86, 88 |
| 78 | "FRT1066" | 20 | 2 | 4 | 0 | 1 | 32768 | 7 | 73, 86, 88 |
| 79 | "FRT9566" | 20 | 1 | 4 | 0 | 1 | 32768 | 7 | 86, 88 |
| 80 | "QNT8677" | 20 | 1 | 4 | 0 | 1 | 32768 | 7 | 88 |
| 81 | "QNT9066" | 21 | 1 | 4 | 0 | 5 | 32768 | 9 | 88, 90 |
| 82 | "ZNT8966" | 21 | 1 | 4 | 0 | 5 | 32768 | 9 | 85, 86, 88 |
| 83 | "XNT9966" | 23 | 1 | 4 | 0 | 6 | 32768 | 9 | 73, 85, 86, 88, 90 |
| 84 | "R3650E663" | 26 | 0 | 7 | 0 | 7 | 32768 | 1 | none |
| 85 | "R3650E668" | 26 | 0 | 7 | 0 | 1 | 32768 | 1 | none |
| 86 | "R3650E669" | 26 | 0 | 7 | 0 | 1 | 32768 | 1 | none |
| 87 | "R3659E663" | 24 | 2 | 6 | 0 | 1 | 65536 | 0 | 26, 89, 70 |
| 88 | "JR596" | 22 | 1 | 2 | 0 | 4 | 16384 | 8 | none |
| 89 | "JR576" | 22 | 1 | 2 | 0 | 4 | 16384 | 8 | none |
| 90 | "JR598" | 22 | 1 | 2 | 0 | 4 | 16384 | 8 | none |
| 91 | "R3629E" | 24 | 0 | 6 | 0 | 1 | 65536 | 0 | 26 |
)";

// Three entries per line: id | name | value.
constexpr char ExpectedOptionRows[] = R"(
| 0 | (empty) | -1 | 1 | "A1M" | 1048576 | 2 | "A2M" | 2097152 |
| 3 | "A4M" | 4194304 | 4 | "A8M" | 8388608 | 5 | "M8K" | 8192 |
| 6 | "M16K" | 16384 | 7 | "M32K" | 32768 | 8 | "M64K" | 65536 |
| 9 | "M128K" | 131072 | 10 | "M1M" | 1048576 | 11 | "M2M" | 2097152 |
| 12 | "M4M" | 4194304 | 13 | "M8M" | 8388608 | 14 | "M16M" | 16777216 |
| 15 | "M32M" | 33554432 | 16 | "M8K_" | 8192 | 17 | "M16K_" | 16384 |
| 18 | "M32K_" | 32768 | 19 | "M64K_" | 65536 | 20 | "M128K_" | 131072 |
| 21 | "M8M_" | 8388608 | 22 | "M16M_" | 16777216 | 23 | "M32M_" | 33554432 |
| 24 | "M64M_" | 67108864 | 25 | "M128M_" | 134217728 | 26 | "M256M" | 268435456 |
| 27 | "M512M" | 536870912 | 28 | "M1G" | 1073741824 | 29 | "M2G" | 2 |
| 30 | "M4G" | 4 | 31 | "M8G" | 8 | 32 | "M16G" | 16 |
| 33 | "M32G" | 32 | 34 | "M64G" | 64 | 35 | "M128G" | 128 |
| 36 | "M256G" | 256 | 37 | "M512G" | 512 | 38 | "M1T" | 1024 |
| 39 | "P24MB" | 8388608 | 40 | "P512MB" | 1 | 41 | "P1GB" | 2 |
| 42 | "P2GB" | -1 | 43 | "P4GB" | -1 | 44 | "P8GB" | -1 |
| 45 | "P16GB" | -1 | 46 | "P32GB" | -1 | 47 | "P64GB" | -1 |
| 48 | "P128GB" | -1 | 49 | "P256GB" | -1 | 50 | "P512GB" | -1 |
| 51 | "P1TB" | -1 | 52 | "ZKBus" | 1 | 53 | "NoZKBus" | 0 |
| 54 | "BtBkup" | -1 | 55 | "TVTrig" | -1 | 56 | "FE:100" | -1 |
| 57 | "FE:100Prog" | -1 | 58 | "StrtOnTrig" | -1 | 59 | "ExtTrig:10" | -1 |
| 60 | "HiRes_SR" | -1 | 61 | "Ext1kOhm" | -1 | 62 | "RevB" | 0 |
| 63 | "RevA" | 0 | 64 | "Only1Chan" | -1 | 65 | "FPGA1M" | -1 |
| 66 | "FPGALoadFix" | -1 | 67 | "FreqCntr" | -1 | 68 | "FrqDet" | -1 |
| 69 | "VXI-Clock" | -1 | 70 | "Avg" | -1 | 71 | "SSR" | -1 |
| 72 | "SSR+AdvTDC" | -1 | 73 | "NoLookUp" | -1 | 74 | "PiPo+TDC" | -1 |
| 75 | "-12Link" | 2 | 76 | "8Bit" | -1 | 77 | "AC_Out" | -1 |
| 78 | "F400MSs" | -1 | 79 | "BW700MHz" | 1 | 80 | "BW1GHz" | 2 |
| 81 | "NoAdvTrig" | -1 | 82 | "NoSAR" | 1 | 83 | "SAR" | 0 |
| 84 | "HoldOff" | -1 | 85 | "NBSFDR" | -1 | 86 | "EnhDPU" | -1 |
| 87 | "HRODL" | 5 | 88 | "L25" | -1 | 89 | "PeakTDC" | -1 |
| 90 | "DM1" | -1 | 91 | "NoIO" | -1 | 92 | "ADC_A" | 0 |
)";

struct ExpectedModel
{
    uint32_t id;
    std::string name;
    int32_t words[7];
    std::vector<uint32_t> options;
};

struct ExpectedOption
{
    uint32_t id;
    std::string name;
    int32_t value;
};

std::vector<std::string> SplitCells(const std::string& line)
{
    std::vector<std::string> cells;
    std::stringstream stream(line);
    std::string cell;
    std::getline(stream, cell, '|');
    while (std::getline(stream, cell, '|')) {
        std::size_t const first = cell.find_first_not_of(' ');
        std::size_t const last = cell.find_last_not_of(' ');
        cells.push_back(first == std::string::npos ? "" : cell.substr(first, last - first + 1));
    }
    return cells;
}

std::string Unquote(const std::string& cell)
{
    if (cell == "(empty)") {
        return "";
    }
    return cell.substr(1, cell.size() - 2);
}

std::vector<std::string> TableLines(const char* table)
{
    std::vector<std::string> lines;
    std::stringstream stream(table);
    std::string line;
    while (std::getline(stream, line)) {
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    return lines;
}

std::vector<ExpectedModel> ParseModels()
{
    std::vector<ExpectedModel> models;
    for (const std::string& line : TableLines(ExpectedModelRows)) {
        const std::vector<std::string> cells = SplitCells(line);
        ExpectedModel model{static_cast<uint32_t>(std::stoul(cells[0])), Unquote(cells[1]), {}, {}};
        for (int word = 0; word < 7; ++word) {
            model.words[word] = std::stoi(cells[2 + static_cast<std::size_t>(word)]);
        }
        if (cells[9] != "none") {
            std::stringstream options(cells[9]);
            std::string option;
            while (std::getline(options, option, ',')) {
                model.options.push_back(static_cast<uint32_t>(std::stoul(option)));
            }
        }
        models.push_back(model);
    }
    return models;
}

std::vector<ExpectedOption> ParseOptions()
{
    std::vector<ExpectedOption> options;
    for (const std::string& line : TableLines(ExpectedOptionRows)) {
        const std::vector<std::string> cells = SplitCells(line);
        for (std::size_t entry = 0; entry + 2 < cells.size(); entry += 3) {
            options.push_back({static_cast<uint32_t>(std::stoul(cells[entry])), Unquote(cells[entry + 1]),
                               std::stoi(cells[entry + 2])});
        }
    }
    return options;
}

TEST(DDrModelList, EveryRowMatchesTheTable)
{
    const std::vector<ExpectedModel> expected = ParseModels();
    ASSERT_EQ(expected.size(), DDrModelList::NbrModels);
    for (const ExpectedModel& row : expected) {
        SCOPED_TRACE(row.name);
        const DDrModel model = DDrModelList::GetModel(row.id);
        EXPECT_STREQ(model.name, row.name.c_str());
        EXPECT_EQ(model.modelId, row.id);
        EXPECT_EQ(model.family, row.words[0]);
        EXPECT_EQ(model.selfTestClass, row.words[1]);
        EXPECT_EQ(model.iface, row.words[2]);
        EXPECT_EQ(model.altVendor, row.words[3]);
        EXPECT_EQ(model.devType, row.words[4]);
        EXPECT_EQ(model.windowSize, static_cast<uint32_t>(row.words[5]));
        EXPECT_EQ(model.descKind, row.words[6]);
        for (std::size_t slot = 0; slot < model.options.size(); ++slot) {
            const MvModelOption& option = model.options[slot];
            const uint32_t id = slot < row.options.size() ? row.options[slot] : 0;
            EXPECT_EQ(option.id, id) << "slot " << slot;
            EXPECT_STREQ(option.name, DDrModelList::GetOption(id).name) << "slot " << slot;
            EXPECT_EQ(option.value, DDrModelList::GetOption(id).value) << "slot " << slot;
        }
        EXPECT_EQ(DDrModelList::GetModelFromName(row.name).modelId, row.id);
    }
}

TEST(DDrModelList, EveryOptionMatchesTheVocabulary)
{
    const std::vector<ExpectedOption> expected = ParseOptions();
    ASSERT_EQ(expected.size(), DDrModelList::NbrOptions);
    for (const ExpectedOption& entry : expected) {
        SCOPED_TRACE(entry.name);
        const MvModelOption& option = DDrModelList::GetOption(entry.id);
        EXPECT_EQ(option.id, entry.id);
        EXPECT_STREQ(option.name, entry.name.c_str());
        EXPECT_EQ(option.value, entry.value);
        EXPECT_STREQ(DDrModelList::GetOptionString(entry.id), entry.name.c_str());
        EXPECT_EQ(DDrModelList::GetOption(entry.name.c_str()).id, entry.id);
    }
}

TEST(DDrModelList, IdentifiersPastTheTableGiveTheUnknownRow)
{
    for (const uint32_t id : {0u, 92u, 4294967295u}) {
        const DDrModel model = DDrModelList::GetModel(id);
        EXPECT_STREQ(model.name, "Unknown") << id;
        EXPECT_EQ(model.modelId, DDrModelIdUnknown) << id;
    }
    EXPECT_STREQ(DDrModelList::GetModel(91).name, "R3629E");
}

TEST(DDrModelList, UnknownNamesAndIdentifiersGiveEntryZero)
{
    EXPECT_EQ(DDrModelList::GetModelFromName("kx858").modelId, DDrModelIdUnknown);
    EXPECT_EQ(DDrModelList::GetModelFromName("").modelId, DDrModelIdUnknown);
    EXPECT_EQ(DDrModelList::GetOption("FrqDet").id, 68u);
    EXPECT_EQ(DDrModelList::GetOption("frqdet").id, 0u);
    EXPECT_EQ(DDrModelList::GetOption(nullptr).id, 0u);
    const MvModelOption& past = DDrModelList::GetOption(93u);
    EXPECT_EQ(past.id, 0u);
    EXPECT_STREQ(past.name, "");
    EXPECT_EQ(past.value, MvModelOption::NoValue);
    EXPECT_STREQ(DDrModelList::GetOptionString(4294967295u), "");
}

TEST(DDrModelList, CpldNumberIsInTheEepromOfInterfaceZero)
{
    EXPECT_TRUE(DDrModelList::GetModelFromName("KV360").isCpldNbrInEeprom());
    EXPECT_TRUE(DDrModelList::GetModelFromName("NF866").isCpldNbrInEeprom());
    EXPECT_FALSE(DDrModelList::GetModelFromName("KX858").isCpldNbrInEeprom());
}

std::string AllModelNames()
{
    std::string names;
    for (const ExpectedModel& row : ParseModels()) {
        names += (names.empty() ? "" : ",") + row.name;
    }
    return names;
}

TEST(DDrModelList, ModelListFiltersByDeviceType)
{
    struct Case
    {
        MvDevType devType;
        std::string text;
    };
    const Case cases[] = {
        {MvDevTypeNone, AllModelNames()},
        {MvDevTypeTdc, "JR596,JR576,JR598"},
        {MvDevTypeGeneratorG2, ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(2048, 'x');
        const DDrStatus status =
            DDrModelList::GetModelList(c.devType, buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(status.GetCode(), VI_SUCCESS) << c.devType;
        EXPECT_EQ(std::string(buffer.data()), c.text) << c.devType;
    }
    EXPECT_EQ(AllModelNames().rfind("Unknown,KV360,KV364,", 0), 0u);
}

TEST(DDrModelList, ModelListIsClippedIntoTheBuffer)
{
    std::string const text = "JR596,JR576,JR598";
    std::vector<char> buffer(text.size(), 'x');
    const DDrStatus status =
        DDrModelList::GetModelList(MvDevTypeTdc, buffer.data(), static_cast<int32_t>(buffer.size()));
    EXPECT_EQ(status.GetCode(), MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, text.size() - 1));

    char untouched = 'x';
    EXPECT_EQ(DDrModelList::GetModelList(MvDevTypeTdc, &untouched, 0).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(DDrModelList::GetModelList(MvDevTypeTdc, &untouched, -1).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(untouched, 'x');
}

TEST(DDrModelList, ModelOptionsInSlotOrder)
{
    struct Case
    {
        const char* model;
        std::string text;
    };
    const Case cases[] = {
        {"KX858", "M32M_,M256M,M512M,NoZKBus,BtBkup,NoLookUp,8Bit,NoAdvTrig,HoldOff"},
        {"KX914", "M2M,M4M,M8M,NoZKBus,HiRes_SR,FPGA1M,BtBkup,RevB,NoIO"},
        {"R3650E663", ""},
    };
    for (const Case& c : cases) {
        std::vector<char> buffer(256, 'x');
        const DDrStatus status =
            DDrModelList::GetModelOptions(c.model, buffer.data(), static_cast<int32_t>(buffer.size()));
        EXPECT_EQ(status.GetCode(), VI_SUCCESS) << c.model;
        EXPECT_EQ(std::string(buffer.data()), c.text) << c.model;
    }
}

TEST(DDrModelList, ModelOptionsRefuseUnknownModels)
{
    for (const char* name : {"Unknown", "kx858", "NoSuchModel"}) {
        char buffer[16] = "untouched";
        EXPECT_EQ(DDrModelList::GetModelOptions(name, buffer, sizeof buffer).GetCode(),
                  MORVANE_ERROR_INSTRUMENT_NOT_FOUND)
            << name;
        EXPECT_STREQ(buffer, "untouched") << name;
    }
    char buffer[16] = "untouched";
    EXPECT_EQ(DDrModelList::GetModelOptions(nullptr, buffer, sizeof buffer).GetCode(),
              MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
}

TEST(DDrModelList, ModelOptionsAppendToAText)
{
    std::string text = "before";
    EXPECT_EQ(DDrModelList::GetModelOptions(47, text).GetCode(), VI_SUCCESS);
    EXPECT_EQ(text, "before,M2M,M8M,AC_Out");
    std::string none;
    EXPECT_EQ(DDrModelList::GetModelOptions(92, none).GetCode(), MORVANE_ERROR_INSTRUMENT_NOT_FOUND);
    EXPECT_EQ(none, "");
}

TEST(DDrModelList, ModelOptionsAreClippedIntoTheBuffer)
{
    std::string const text = "M32M_,M256M,M512M,NoZKBus,BtBkup,NoLookUp,8Bit,NoAdvTrig,HoldOff";
    std::vector<char> buffer(10, 'x');
    EXPECT_EQ(DDrModelList::GetModelOptions("KX858", buffer.data(), 10).GetCode(),
              MORVANE_ERROR_BUFFER_OVERFLOW);
    EXPECT_EQ(std::string(buffer.data()), text.substr(0, 9));
}

} // namespace
