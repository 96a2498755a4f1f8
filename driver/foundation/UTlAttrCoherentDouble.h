#ifndef UTL_ATTR_COHERENT_DOUBLE_H
#define UTL_ATTR_COHERENT_DOUBLE_H

#include "UTlAttrCoherentA.h"
#include "UTlAttrDoubleA.h"
#include "UTlCoherentDouble.h"

// A real setting between limits. NaN is never a legal value: a NaN request
// is refused and changes nothing.
class UTlAttrCoherentDouble : public UTlAttrDoubleA, public UTlAttrCoherentA
{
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
    void CopyCoherent(const UTlAttrDoubleA& other) override;
    void AssignVoidPointer(void* destination) const override;

    void BackAnnotate() override;
    void SaveParam() override;
    DDrStatus Update() override;
    DDrStatus GetRangeTable(IviRangeTable* table) const override;

    void Init(double value, double minimum, double maximum);
    DDrStatus SetLimits(double minimum, double maximum);
    DDrStatus Mod(double step);
    void FillIVITable(double minimum, double maximum);

private:
    UTlCoherentDouble m_var;
    IviRangeTableEntry m_entries[2]{};
    IviRangeTable m_table{};
};

#endif
