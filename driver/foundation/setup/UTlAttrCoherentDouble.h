#pragma once

#include "UTlAttrCoherentT.h"
#include "UTlAttrDoubleA.h"
#include "UTlCoherentDouble.h"

// A real setting between limits. NaN is never a legal value: a NaN request
// is refused and changes nothing.
class UTlAttrCoherentDouble
    : public UTlAttrCoherentT<UTlAttrCoherentDouble, UTlAttrDoubleA, UTlCoherentDouble>
{
    using Body = UTlAttrCoherentT<UTlAttrCoherentDouble, UTlAttrDoubleA, UTlCoherentDouble>;

public:
    UTlAttrCoherentDouble(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                          const char* alias1 = nullptr, const char* alias2 = nullptr,
                          const char* alias3 = nullptr);
    UTlAttrCoherentDouble(const char* name, MvAttrAccess access, MvAttrCategory category,
                          MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
                          const char* alias2 = nullptr, const char* alias3 = nullptr);

    double Get() const override;
    double Get(const UTlVar::Status& status) const;
    DDrStatus Set(double value, const Consistency& consistency) override;

    void Init(double value, double minimum, double maximum);
    DDrStatus SetLimits(double minimum, double maximum);
    DDrStatus Mod(double step);
    void FillIVITable(double minimum, double maximum);

private:
    IviRangeTableEntry m_entries[2]{};
};
