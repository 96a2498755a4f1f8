#pragma once

#include "UTlAttrCoherentA.h"
#include "UTlAttrStringA.h"
#include "UTlVar.h"

#include <string>

// A text setting with its requested, coherent and saved texts. Every text is
// legal, so it has no range table.
class UTlAttrCoherentString : public UTlAttrStringA, public UTlAttrCoherentA
{
public:
    UTlAttrCoherentString(const char* name, MvAttrAccess access, MvAttrCategory category, int32_t number,
                          const char* alias1 = nullptr, const char* alias2 = nullptr,
                          const char* alias3 = nullptr);

    const char* Get() const override;
    const char* Get(const UTlVar::Status& status) const;
    DDrStatus Set(const char* value, const Consistency& consistency) override;
    // Leaves the caller's buffer as it was: the text has no fixed size.
    void AssignVoidPointer(void* destination) const override;

    DDrStatus GetRangeTable(IviRangeTable* table) const override;
    void InstallCoertionSetup(UTlSetupBase* setup) override;
    DDrStatus Update() override;
    void BackAnnotate() override;
    void SaveParam() override;

private:
    std::string m_requested;
    std::string m_coherent;
    std::string m_saved;
};
