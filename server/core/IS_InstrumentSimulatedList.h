#pragma once

#include "IS_InstrumentDefinition.h"

#include <QList>
#include <QString>

#include <cstdint>

// The simulated instruments of the simulation file, a property-tree text
// file; a missing file is written with one simulated KX823.
class IS_InstrumentSimulatedList
{
public:
    // No more definitions are read than the driver holds modules.
    static constexpr int32_t MaxDefinitions = 128;
    // Nor more modules for one definition: each is opened in turn at the
    // server's start, and a count beyond what the driver holds would keep
    // the start opening modules that can never be joined.
    static constexpr int32_t MaxModules = 128;

    explicit IS_InstrumentSimulatedList(const QString& path);
    virtual ~IS_InstrumentSimulatedList();

    // The definitions of that class in list order; class 6 gives all.
    QList<IS_InstrumentDefinition> DefinitionsOfClass(int32_t instrumentClass) const;
    const QList<IS_InstrumentDefinition>& Definitions() const { return m_definitions; }
    bool IsValid() const { return m_valid; }

private:
    QList<IS_InstrumentDefinition> m_definitions;
    bool m_valid = false;
};
