#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrDoubleA.h"
#include "UTlCoherentScale.h"

// A real setting on the points of a set of scales. NaN is never a legal
// value: a NaN request is refused and changes nothing.
class UTlAttrCoherentScale : public UTlAttrCoherentT<UTlAttrCoherentScale, UTlAttrDoubleA, UTlCoherentScale>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentScale, UTlAttrDoubleA, UTlCoherentScale>;

public:
    // Scales beyond this number are left out of the range table.
    static constexpr int32_t MaxTableScales = 49;

    UTlAttrCoherentScale(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                         const char* alias1 = nullptr, const char* alias2 = nullptr,
                         const char* alias3 = nullptr);
    // For trial computations on a copy of a setting.
    UTlAttrCoherentScale(const UTlAttrCoherentScale& other);
    UTlAttrCoherentScale& operator=(const UTlAttrCoherentScale&) = delete;

    double Get() const override;
    double Get(const UTlVar::Status& status) const;
    DDrStatus Set(double value, const Consistency& consistency) override;

    void Init(double value, int32_t nbrScales, const UTlScale* scales);
    void SetScales(int32_t nbrScales, const UTlScale* scales);
    void GetIndices(double value, int32_t& scaleIndex, int32_t& indexFromTop, int32_t& indexFromBottom) const;
    int32_t NbrScales() const;
    DDrStatus Mod(int32_t points);
    void FillIVITable(int32_t nbrScales, const UTlScale* scales);

private:
    IviRangeTableEntry m_entries[MaxTableScales + 1]{};
};
