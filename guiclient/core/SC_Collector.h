#pragma once

#include "MV_StatusCollector.h"

// The status collector of the GUI client library, one per process: every
// emitter of the library registers with it; the exported functions report
// through it what belongs to no object.
class SC_Collector : public MV_StatusCollector
{
    Q_OBJECT

public:
    // Throws Z_Exception "SC_Collector instantiation failed." (0x800A3009)
    // when no collector can be made.
    static SC_Collector* instance();
    static bool Exists();
    static void Destroy();

    // Reports the units error once until the next slot_clear.
    void UnitsWarning();

public slots:
    // Clears the units-warning flag only; emits no sig_cleared.
    void slot_clear() override;

private:
    SC_Collector();

    bool m_unitsWarningGiven = false;
};
