#pragma once

#include "MvExport.h"

#include <QString>

#include <cstdint>
#include <memory>

class Z_Property;

// The base of every setup: a named part of an instrument configuration,
// cut out of the configuration text a server reports. The class name, not
// the run-time type, chooses every class-dependent behaviour; the manager's
// list of the class owns the setup.
class MV_EXPORT SC_SetupA
{
public:
    // The keys of a class's text form; empty texts for an unknown class.
    struct Keys
    {
        QString section;
        QString reference;
        QString comment;
    };
    static Keys KeysOf(const QString& className);

    SC_SetupA();
    explicit SC_SetupA(const QString& className);
    // The configuration is a chain of nodes; the setup keeps a copy of it.
    SC_SetupA(const QString& className, const QString& name, const Z_Property& configuration);
    SC_SetupA(const SC_SetupA&) = delete;
    SC_SetupA& operator=(const SC_SetupA&) = delete;
    virtual ~SC_SetupA();

    QString ClassName() const { return m_className; }
    QString Name() const { return m_name; }
    void SetName(const QString& name) { m_name = name; }
    int32_t Origin() const { return m_origin; }
    const Z_Property& Configuration() const { return *m_configuration; }

    // 0 leaves the origin as it is.
    virtual void SetOrigin(int32_t origin);
    // Null when the class has no comment key or the key is absent.
    QString Comment() const;
    // Marks the setup changed by the user (origin 1), then stores the text
    // when the configuration holds the comment key.
    void SetComment(const QString& text);
    QString Model() const;

    // Same class name and order-free equal configurations.
    virtual bool IsEqual(const SC_SetupA& other) const;
    // Takes the other's class and configuration; the name gets "*" and the
    // origin 0.
    virtual void Copy(const SC_SetupA& other);
    virtual QString Description() const;
    // Writes the definition, or a reference where target or lookup already
    // holds it; returns target.
    virtual Z_Property& WriteInto(Z_Property& target, Z_Property& lookup) const;

    // The part setup a part node's configuration list names, by reference
    // or inline definition; throws when there is none.
    static SC_SetupA* instantiate(const Z_Property& root, const Z_Property* list, const QString& referenceKey,
                                  const QString& sectionKey, int32_t origin);

protected:
    Z_Property& EditConfiguration() { return *m_configuration; }
    // Writes the definition or the reference; gives the node named by the
    // setup that holds a freshly written definition, null otherwise.
    Z_Property* WriteDefinition(Z_Property& target, const Z_Property& lookup) const;

private:
    QString m_className;
    QString m_name;
    std::unique_ptr<Z_Property> m_configuration;
    int32_t m_origin = 0;
};
