#pragma once

#include "IS_InstrumentIviScope.h"

// The IviScope instrument of the maker's own scopes: a front-panel lock
// kept as a flag (locking applies the acquisition settings), an attribute
// range file named after the model in the driver directory, and trigger
// sources named from the engine's channel table.
class IS_InstrumentVornellScope : public IS_InstrumentIviScope
{
public:
    // Initialises at once; an unreadable range file throws the reader's
    // exception.
    explicit IS_InstrumentVornellScope(std::unique_ptr<IS_IdentityBase> identity);
    // Stops the machines, unlocks the front panel, then closes.
    ~IS_InstrumentVornellScope() override;

    bool HasFrontPanelLock() const override;
    int32_t IsFrontPanelLocked(uint8_t& locked) override;
    int32_t LockFrontPanel(bool lock) override;
    std::unique_ptr<IS_InstrumentSettingsBase> NewClassSettings() override;

    int32_t GetVornellTrSourceEnabled(int32_t index, double* value, Z_String* text);
    int32_t SetVornellTrSourceEnabled(int32_t index, double* value, Z_String* text);

    // The range file of a model: "<driver directory><model>.ranges", the
    // model's "/" and "\" made "_" so it stays one file name.
    static QString RangeFilePath(const QString& driverDirectory, const QString& model);
    // The range property read from that file; null when it does not open.
    // Throws the reader's exception for a file it rejects.
    static std::unique_ptr<Z_Property> ReadRangeFile(const QString& path, MV_StatusEmitter* emitter);

private:
    bool m_frontPanelLocked = false;
};
