#pragma once

#include "MvAttributes.h"
#include "UTlAttrA.h"

class DDrStatus;
class UTlSetupBase;

// The coherent side of an attribute whose value lives in a coherent setup
// variable: it adapts the requested value, takes part in the setup cycle and
// describes its legal values as an IVI range table. The setup installed here
// is the one whose Update makes the whole instrument coherent.
class UTlAttrCoherentA
{
public:
    // The custom information of every range table.
    static char m_ViStringEmpty[1];

    virtual ~UTlAttrCoherentA();

    virtual DDrStatus GetRangeTable(IviRangeTable* table) const = 0;
    virtual DDrStatus Update() = 0;
    virtual void BackAnnotate() = 0;
    virtual void SaveParam() = 0;
    virtual void InstallCoertionSetup(UTlSetupBase* setup);
    virtual DDrStatus CallCoertions();

protected:
    static IviRangeTableEntry EndEntry();
    static bool IsEndEntry(const IviRangeTableEntry& entry);
    static ViString CommandText(const char* text);
    // Whether a real value in force differs from the one asked for.
    static bool RealsDiffer(double coherent, double asked);

    static void InitRangeTable(IviRangeTable& table, IviRangeTableEntry* entries, ViInt32 type,
                               bool hasLimits);
    static void CopyRangeTable(const IviRangeTable& own, IviRangeTable* table);
    // The part of a Set after the requested value is stored: coercions and
    // the update by the mode, then the adapted warning when the value in
    // force differs from the one asked for.
    DDrStatus UpdateByMode(DDrStatus status, const UTlAttrA::Consistency& consistency);
    static void MarkAdapted(DDrStatus& status, bool differs);

private:
    UTlSetupBase* m_coertionSetup = nullptr;
};
