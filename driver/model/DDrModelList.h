#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "DDrModel.h"

class DDrStatus;

// The built-in table of every supported module model and of the model option
// vocabulary, with look-ups by identifier and by exact (case-sensitive) name.
// The tables are constant; the two name indexes are built once per process and
// only read afterwards, so every look-up may run in any thread.
class DDrModelList
{
public:
    static constexpr uint32_t NbrModels = 92;
    static constexpr uint32_t NbrOptions = 93;

    // Builds the name indexes, so that no later look-up pays for them.
    DDrModelList();

    // Row 0 ("Unknown") for identifier 0 and every identifier past the table.
    static DDrModel GetModel(uint32_t modelId);
    static DDrModel GetModelFromName(const std::string& name);
    // Entry 0 (no option) for identifiers past the table and unknown names.
    static const MvModelOption& GetOption(const uint32_t& optionId);
    static const MvModelOption& GetOption(const char* name);
    static const char* GetOptionString(uint32_t optionId);

    // Names of the models of one device type (all for type 0), in identifier
    // order, joined by ",", clipped into the caller's buffer.
    static DDrStatus GetModelList(MvDevType devType, char* buffer, int32_t size);
    // Appends the option names of a model, in slot order, joined by ",";
    // the "Unknown" row and unknown identifiers are refused.
    static DDrStatus GetModelOptions(uint32_t modelId, std::string& text);
    static DDrStatus GetModelOptions(const char* name, char* buffer, int32_t size);

private:
    struct Model;
    using NameIndex = std::map<std::string_view, uint32_t, std::less<>>;

    static const Model s_Models[NbrModels];
    static const MvModelOption s_Options[NbrOptions];

    static const NameIndex& ModelNames();
    static const NameIndex& OptionNames();
    static DDrStatus ClipIntoBuffer(char* buffer, int32_t size, const std::string& text);
};
