#pragma once

#include "SC_InstrumentSetup.h"
#include "SC_Text.h"
#include "SC_TriggerSetup.h"

#include <QString>
#include <QStringList>

#include <memory>
#include <type_traits>
#include <vector>

// The setups of one class, owned, in the order they were appended; names
// are unique within the list.
template <typename T> class SC_SetupPtrList
{
public:
    using SetupType = T;

    T* FindByName(const QString& name) const
    {
        for (const std::unique_ptr<T>& setup : m_setups) {
            if (setup->Name() == name) {
                return setup.get();
            }
        }
        return nullptr;
    }

    T* FindEqual(const T& wanted) const
    {
        for (const std::unique_ptr<T>& setup : m_setups) {
            if (Equal(*setup, wanted)) {
                return setup.get();
            }
        }
        return nullptr;
    }

    // Keeps the setup or gives back the one held for it; the caller
    // deletes its setup when another one comes back.
    T* Add(T* setup)
    {
        const QString name = setup->Name();
        T* held = FindByName(name);
        if (held != nullptr && Equal(*held, *setup)) {
            held->SetOrigin(setup->Origin());
            return held;
        }
        // Only a setup taken from an instrument folds into an equal one;
        // comparing the others with every held setup would make a file of
        // many setups take a time that grows with their square. It folds
        // whatever its name: one whose name other settings hold was given a
        // new name at its first use, and the channels that share it, like
        // the server at every later reading, name it as before.
        if (setup->Origin() == 0) {
            if (T* equal = FindEqual(*setup); equal != nullptr) {
                return equal;
            }
        }
        QString freeName;
        if (held != nullptr) {
            freeName = name + QLatin1Char('#');
            while (FindByName(freeName) != nullptr) {
                freeName += QLatin1Char('#');
            }
        }
        // Appended before any name changes: a list that cannot grow (out of
        // memory) leaves the held setup as it was.
        m_setups.emplace_back(setup);
        if (held != nullptr) {
            // A setup read from a file keeps its name: the one held makes room.
            (setup->Origin() == 2 ? held : setup)->SetName(freeName);
        }
        return setup;
    }

    // A setup's name becomes a node name in the configurations written to
    // the server and to files: a name that would not read back as itself
    // is refused like a name already taken.
    void Rename(const QString& oldName, const QString& newName)
    {
        if (!SC_IsNodeName(newName) || FindByName(newName) != nullptr) {
            return;
        }
        if (T* setup = FindByName(oldName); setup != nullptr) {
            setup->SetName(newName);
            setup->SetOrigin(1);
        }
    }

    // Deletes the setup; false when the list does not hold it.
    bool Remove(const T* setup)
    {
        for (auto it = m_setups.begin(); it != m_setups.end(); ++it) {
            if (it->get() == setup) {
                m_setups.erase(it);
                return true;
            }
        }
        return false;
    }

    QStringList Names() const
    {
        QStringList names;
        for (const std::unique_ptr<T>& setup : m_setups) {
            names.append(setup->Name());
        }
        return names;
    }

    QStringList NamesWithOrigin() const
    {
        QStringList names;
        for (const std::unique_ptr<T>& setup : m_setups) {
            names.append(QStringLiteral("%1@@%2").arg(setup->Origin()).arg(setup->Name()));
        }
        return names;
    }

    int32_t Count() const { return static_cast<int32_t>(m_setups.size()); }
    const std::vector<std::unique_ptr<T>>& Setups() const { return m_setups; }

private:
    static bool Equal(const T& a, const T& b)
    {
        if constexpr (std::is_same_v<T, SC_InstrumentSetup> || std::is_same_v<T, SC_TriggerSetup>) {
            return a.IsEqualDeep(b);
        } else {
            return a.IsEqual(b);
        }
    }

    std::vector<std::unique_ptr<T>> m_setups;
};
