#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrLongA.h"
#include "UTlCoherentEnum.h"

#include <concepts>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

// A choice among named entries, published as the index of the chosen entry;
// when the entries have names it is also read and written as text.
class UTlAttrCoherentEnum : public UTlAttrCoherentT<UTlAttrCoherentEnum, UTlAttrLongA, UTlCoherentEnum>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentEnum, UTlAttrLongA, UTlCoherentEnum>;

public:
    // Entries beyond this number are left out of the range table.
    static constexpr int32_t MaxTableEntries = 125;

    UTlAttrCoherentEnum();
    UTlAttrCoherentEnum(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                        const char* alias1 = nullptr, const char* alias2 = nullptr,
                        const char* alias3 = nullptr);
    UTlAttrCoherentEnum(const char* name, MvAttrAccess access, MvAttrCategory category,
                        MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                        const char* alias2 = nullptr, const char* alias3 = nullptr);

    int32_t Get() const override;
    DDrStatus Set(int32_t index, const Consistency& consistency) override;
    DDrStatus CallUserCallBack() override;

    // The arrays are the caller's and must outlive the attribute.
    void Init(int32_t index, int32_t number, bool circular, const char* const* names, bool* available,
              const double* values);
    // The entries from a list of names: a null name makes its entry
    // unavailable. The attribute keeps its own copies of the names.
    template <typename... Names>
    requires(std::convertible_to<Names, const char*>&&...) void Init(int32_t number, Names... names)
    {
        InitNames(number, {static_cast<const char*>(names)...});
    }

    const UTlCoherentEnum& GetVar() const { return m_var; }
    // Names and flags the other attribute made for itself (the variadic
    // Init) go when it drops or loses them: the copy takes copies of its
    // own. Arrays that are a caller's stay shared.
    void CopyCoherent(const UTlAttrLongA& other) override;
    DDrStatus SetString(const char* text, const Consistency& consistency) override;
    DDrStatus SetAvailable(bool* available, bool* changed = nullptr, bool force = false);
    int32_t GetNbrEnum() const;
    int32_t GetNbrAvailable() const;
    const char* ConvertToString(int32_t index) const;
    double ConvertToDouble(int32_t index) const;
    const char* GetAsString() const override;
    double GetAsDouble() const;
    int32_t FindClosestEnum(double value) const;
    bool IsStringCompatible() const override;
    DDrStatus SetAttrCallBackString(MvAttrCallBackString callBack, void* user) override;
    DDrStatus Mod(int32_t steps);
    void FillIVITable(int32_t number, const bool* available);

private:
    // The arrays an attribute made for itself, which its variable may still
    // refer to until it is initialised on new ones.
    struct OwnNames
    {
        std::vector<std::string> texts;
        std::vector<const char*> names;
        std::unique_ptr<bool[]> available;
    };

    void InitNames(int32_t number, std::initializer_list<const char*> names);
    // Puts the given arrays in place of the own ones and hands the former
    // back, to be kept until the variable no longer refers to them.
    OwnNames AdoptNames(OwnNames next);

    std::vector<std::string> m_ownNameTexts;
    std::vector<const char*> m_ownNames;
    std::unique_ptr<bool[]> m_ownAvailable;
    UTlAttrCallBack<MvAttrCallBackString, const char*> m_stringCallBacks;
    IviRangeTableEntry m_entries[MaxTableEntries + 1]{};
};
