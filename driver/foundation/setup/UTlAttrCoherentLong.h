#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrLongA.h"
#include "UTlCoherentLong.h"

// A signed 32-bit setting between limits, on multiples of a modulo.
class UTlAttrCoherentLong : public UTlAttrCoherentT<UTlAttrCoherentLong, UTlAttrLongA, UTlCoherentLong>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentLong, UTlAttrLongA, UTlCoherentLong>;

public:
    UTlAttrCoherentLong(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                        const char* alias1 = nullptr, const char* alias2 = nullptr,
                        const char* alias3 = nullptr);
    UTlAttrCoherentLong(const char* name, MvAttrAccess access, MvAttrCategory category,
                        MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                        const char* alias2 = nullptr, const char* alias3 = nullptr);

    int32_t Get() const override;
    int32_t Get(const UTlVar::Status& status) const;
    DDrStatus Set(int32_t value, const Consistency& consistency) override;

    void Init(int32_t value, int32_t minimum, int32_t maximum, int32_t modulo);
    DDrStatus SetLimits(int32_t minimum, int32_t maximum);
    DDrStatus SetModulo(int32_t modulo);
    DDrStatus Mod(int32_t step);
    void FillIVITable(int32_t minimum, int32_t maximum, int32_t modulo);

private:
    IviRangeTableEntry m_entries[2]{};
};
