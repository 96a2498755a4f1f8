#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrDoubleA.h"
#include "UTlCoherentEnum.h"

// A real setting chosen from the real values of an enumeration, or from
// their reciprocals when the inverse flag is set (a value of 0 standing for
// itself). NaN is never a legal value: a NaN request is refused and changes
// nothing.
class UTlAttrCoherentEnumDouble
    : public UTlAttrCoherentT<UTlAttrCoherentEnumDouble, UTlAttrDoubleA, UTlCoherentEnum>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentEnumDouble, UTlAttrDoubleA, UTlCoherentEnum>;

public:
    // Entries beyond this number are left out of the range table.
    static constexpr int32_t MaxTableEntries = 125;

    UTlAttrCoherentEnumDouble(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                              bool inverse, const char* alias1 = nullptr, const char* alias2 = nullptr,
                              const char* alias3 = nullptr);
    // For trial computations on a copy of a setting.
    UTlAttrCoherentEnumDouble(const UTlAttrCoherentEnumDouble& other);
    UTlAttrCoherentEnumDouble& operator=(const UTlAttrCoherentEnumDouble&) = delete;

    double Get() const override;
    double Get(const UTlVar::Status& status) const;
    DDrStatus Set(double value, const Consistency& consistency) override;
    DDrStatus CallUserCallBack() override;

    // The arrays are the caller's and must outlive the attribute.
    void Init(int32_t index, int32_t number, bool circular, const char* const* names, bool* available,
              const double* values);
    int32_t GetEnum(const UTlVar::Status& status) const;
    DDrStatus SetEnum(int32_t index);
    DDrStatus SetString(const char* text, const Consistency& consistency) override;
    DDrStatus SetAvailable(int32_t index, bool flag, bool* changed = nullptr);
    DDrStatus SetAvailable(bool* available, bool* changed = nullptr);
    double ConvertToDouble(int32_t index) const;
    const char* ConvertToString(int32_t index) const;
    const char* GetAsString() const override;
    int32_t GetNbrEnum() const;
    bool IsStringCompatible() const override;
    DDrStatus SetAttrCallBackString(MvAttrCallBackString callBack, void* user) override;
    DDrStatus Mod(int32_t steps);
    int32_t FindClosestEnum(double value) const;
    // The index that the range table chooses for a value.
    int32_t FindClosestEnum_AttrIF(double value) const;
    void FillIVITable();

private:
    const std::map<double, int32_t>& KeyMap() const;
    // The index a request stored without an update takes for a value of the
    // attribute (a rate with the inverse flag).
    int32_t NearestEntry(double value) const;

    bool m_inverse = false;
    UTlAttrCallBack<MvAttrCallBackString, const char*> m_stringCallBacks;
    IviRangeTableEntry m_entries[MaxTableEntries + 1]{};
};
