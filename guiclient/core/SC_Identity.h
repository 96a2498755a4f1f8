#pragma once

#include "Z_Property.h"

#include <QString>

#include <cstdint>

// The client-side record of an instrument's or a module's identity: a deep
// copy of the server's "identity" or "slave" node. Every read takes the
// first property of that name anywhere in the tree; a missing key gives its
// default (0 or an empty text).
class SC_Identity : public Z_Property
{
public:
    explicit SC_Identity(const Z_Property& node);

    int32_t SerialNumber() const;
    int32_t Bus() const;
    int32_t LogicalDevice() const;
    int32_t PosInCrate() const;
    int32_t ModuleNumber() const;
    QString Options() const;
    QString Eeprom() const;
    int32_t Cpld() const;
    QString Model() const;
    int32_t Class() const;
    int32_t CrateNumber() const;
    int32_t Channels() const;
    int32_t Modules() const;
    uint32_t TotExtTr() const;
    int32_t ConfExtTr() const;
    int32_t Common() const;
    int32_t Veto() const;
    int32_t GftVersion() const;
    int32_t GftRevision() const;

    // Appends a "slave" (module) or "identity" node to the meta property
    // parent: seven keys for a module, sixteen for an instrument.
    Z_Property& WriteTo(Z_Property& parent, bool module) const;
    QString HtmlDescription(bool module) const;

private:
    int32_t Integer(const char* key) const;
    QString Text(const char* key) const;
};
