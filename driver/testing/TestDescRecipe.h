#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <sstream>
#include <string>
#include <typeinfo>
#include <vector>

#include "TRcDesc.h"

// The building steps of a model as the tables of the family list them, run
// on a plain descriptor: "F which,count" front end, "D which,count"
// digitizer, "T which,rate,bus" timebase, "G which,count" trigger, "S which"
// support, "B which,combination[,count]" the class's board variant,
// "L which" its delay set, "name=value", "name[i]=value", "name|=bits",
// "chN=delay" (channel -1 the external trigger) and "since=major.minor.build".
struct TestDescRecipe
{
    // Board variants (with "#" the count) and delay sets of a class.
    std::map<int32_t, std::string> boards;
    std::map<int32_t, std::string> delays;
    bool boardTakesCount = true;

    void Run(TRcDesc& desc, const std::string& steps, int32_t count = 0) const
    {
        std::istringstream stream(steps);
        std::string step;
        while (stream >> step) {
            RunStep(desc, step, count);
        }
    }

private:
    static std::vector<int32_t> Numbers(const std::string& text)
    {
        std::vector<int32_t> numbers;
        std::istringstream stream(text);
        std::string item;
        while (std::getline(stream, item, ',')) {
            numbers.push_back(std::stoi(item));
        }
        return numbers;
    }

    void RunStep(TRcDesc& desc, const std::string& step, int32_t count) const
    {
        const std::size_t equal = step.find('=');
        if (equal == std::string::npos) {
            RunBlock(desc, step[0], Numbers(step.substr(1)));
            return;
        }
        std::string name = step.substr(0, equal);
        std::string value = step.substr(equal + 1);
        if (name == "since") {
            std::replace(value.begin(), value.end(), '.', ',');
            const std::vector<int32_t> parts = Numbers(value);
            desc.BuildNewSupportedSince(static_cast<uint8_t>(parts[0]), static_cast<uint8_t>(parts[1]),
                                        static_cast<uint8_t>(parts[2]));
        } else if (name.rfind("ch", 0) == 0 && name != "chIleave") {
            desc.SetTrigChannelDelay(std::stoi(name.substr(2)), static_cast<int16_t>(std::stoi(value)));
        } else if (name.back() == '|') {
            desc.AddNamedBits(name.substr(0, name.size() - 1).c_str(), std::stoi(value));
        } else {
            int32_t index = 0;
            const std::size_t bracket = name.find('[');
            if (bracket != std::string::npos) {
                index = std::stoi(name.substr(bracket + 1));
                name = name.substr(0, bracket);
            }
            desc.SetNamed(name.c_str(), value == "#" ? count : std::stoi(value), index);
        }
    }

    void RunBlock(TRcDesc& desc, char block, const std::vector<int32_t>& args) const
    {
        switch (block) {
        case 'F':
            desc.BuildNewFrontend(args[0], args[1]);
            break;
        case 'D':
            desc.BuildNewDigitizer(args[0], args[1]);
            break;
        case 'T':
            desc.BuildNewTimebase(args[0], args[1], args[2]);
            break;
        case 'G':
            desc.BuildNewTrigger(args[0], args[1]);
            break;
        case 'S':
            desc.BuildNewSupport(args[0]);
            break;
        case 'B': {
            const auto found = boards.find(args[0]);
            if (found != boards.end()) {
                Run(desc, found->second, boardTakesCount ? args[2] : 0);
            }
            desc.SetNamed("chIleave", args[1]);
            break;
        }
        case 'L':
            for (int32_t index = 0; index < 4; ++index) {
                desc.SetNamed("trDelAdj", 0, index);
            }
            if (const auto found = delays.find(args[0]); found != delays.end()) {
                Run(desc, found->second);
            }
            break;
        default:
            FAIL() << "unknown step " << block;
        }
    }
};

using TestDescImage = std::array<int32_t, 128>;

// The class a descriptor was made as; taking it through a reference keeps
// the pointer's dereference out of typeid's operand.
inline const std::type_info& TestDescClassOf(const DDrDesc& desc)
{
    return typeid(desc);
}

inline TestDescImage TestDescImageOf(const DDrDesc& desc)
{
    TestDescImage image{};
    desc.CodeIntoRaw(image.data());
    return image;
}

inline std::string TestDescSupportedSince(const DDrDesc& desc)
{
    return std::to_string(desc.GetSupportedSinceDriverVer_Major()) + "." +
           std::to_string(desc.GetSupportedSinceDriverVer_Minor()) + "." +
           std::to_string(desc.GetSupportedSinceDriverVer_Release());
}
