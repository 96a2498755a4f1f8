#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrLongA.h"
#include "UTlCoherentEnumLong.h"

#include <vector>

// A signed 32-bit setting chosen from a list of values; when the values have
// names it is also read and written as text.
class UTlAttrCoherentEnumLong
    : public UTlAttrCoherentT<UTlAttrCoherentEnumLong, UTlAttrLongA, UTlCoherentEnumLong>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentEnumLong, UTlAttrLongA, UTlCoherentEnumLong>;

public:
    UTlAttrCoherentEnumLong(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                            const char* alias1 = nullptr, const char* alias2 = nullptr,
                            const char* alias3 = nullptr);
    UTlAttrCoherentEnumLong(const char* name, MvAttrAccess access, MvAttrCategory category,
                            MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                            const char* alias2 = nullptr, const char* alias3 = nullptr);

    int32_t Get() const override;
    DDrStatus Set(int32_t value, const Consistency& consistency) override;
    DDrStatus CallUserCallBack() override;

    // The names are the caller's and must outlive the attribute.
    void Init(int32_t value, int32_t number, const int32_t* values, const char* const* names);
    const UTlCoherentEnumLong& GetVar() const { return m_var; }
    DDrStatus SetString(const char* text, const Consistency& consistency) override;
    DDrStatus SetAvailable(int32_t value, bool flag, bool* changed = nullptr);
    // The name of the value in force; the empty text when it has none.
    const char* GetAsString() const override;
    bool IsStringCompatible() const override;
    DDrStatus SetAttrCallBackString(MvAttrCallBackString callBack, void* user) override;
    void FillIVITable();

private:
    UTlAttrCallBack<MvAttrCallBackString, const char*> m_stringCallBacks;
    std::vector<IviRangeTableEntry> m_entries;
};
