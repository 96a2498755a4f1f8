#pragma once

#include "MvAttributes.h"

#include <cstdint>
#include <deque>
#include <string>

class DDrStatus;
class UTlSetupBase;

// One named, typed value of an instrument that clients read, write, describe
// and watch by name. The attribute keeps its public description in its own
// descriptor record; the list it is registered in (UTlAttrList) finds it by
// its public names (aliases) and its channel.
class UTlAttrA
{
public:
    // The mode of a Set: plain attributes ignore it, coherent attributes
    // decide by it how much of the setup they bring up to date.
    class Consistency
    {
    public:
        enum Level : int32_t
        {
            SetOnly = 0,
            UpdateAttribute = 1,
            UpdateSetup = 2
        };

        constexpr Consistency(Level level) : m_level(level) {}
        constexpr int32_t GetLevel() const { return m_level; }
        constexpr bool operator==(const Consistency&) const = default;

    private:
        int32_t m_level;
    };

    using AliasList = std::deque<std::string>;

    UTlAttrA();
    UTlAttrA(const char* name, MvAttrType type, MvAttrAccess access, MvAttrCategory category,
             MvAttrVisibility visibility, int32_t number, const char* alias1 = nullptr,
             const char* alias2 = nullptr, const char* alias3 = nullptr);
    UTlAttrA(const UTlAttrA&) = delete;
    UTlAttrA& operator=(const UTlAttrA&) = delete;
    virtual ~UTlAttrA();

    virtual const std::string& GetName() const;
    virtual void AssignVoidPointer(void* destination) const = 0;
    virtual DDrStatus CallUserCallBack() = 0;

    // The text face. Text attributes and the enumerated coherent attributes
    // give their value as text (an enumeration without names, the empty
    // text); the string-compatible ones (text attributes, enumerations with
    // named entries) are also written as text and call text callbacks. Any
    // other attribute has no text (null) and refuses the rest as of the
    // wrong type.
    virtual bool IsStringCompatible() const;
    virtual const char* GetAsString() const;
    virtual DDrStatus SetString(const char* text, const Consistency& consistency);
    virtual DDrStatus SetAttrCallBackString(MvAttrCallBackString callBack, void* user);

    // The coherent face: an attribute that is not coherent takes part in no
    // setup cycle and has no range table.
    virtual void InstallCoertionSetup(UTlSetupBase* setup);
    virtual DDrStatus GetRangeTable(IviRangeTable* table) const;

    bool IsValid() const { return m_valid; }
    const AliasList& GetAliasList() const { return m_aliases; }
    bool GetHideOriginalAlias() const { return m_hideFirstAlias; }
    MvAttrDescStruct* GetAttrDesc() { return &m_desc; }
    const MvAttrDescStruct* GetAttrDesc() const { return &m_desc; }
    // A copy of the descriptor for a client, whose lock flag another
    // client's write may change meanwhile on the driver-wide list.
    MvAttrDescStruct CopyAttrDesc() const;
    // A locked attribute refuses the library's writes; the client's own
    // write that this thread runs on it passes its lock.
    bool IsLocked() const;
    void SetLocked(bool locked);
    // Makes the attribute the one whose lock this thread's writes pass, and
    // answers the one they passed before (null: none).
    static const UTlAttrA* PassLockOf(const UTlAttrA* attribute);
    int32_t CalculateChannelNbr(MvAttrCategory category) const;

    // A module of a multi-module instrument publishes its board attributes a
    // second time under a name that carries its board identifier; removing
    // the prefix takes that twin back, and nothing when none was given.
    void AddZkbusPrefix(int32_t number, bool hideFirst);
    void RemoveZkbusPrefix();

    void Copy(const UTlAttrA& other);

private:
    ViBoolean LockFlag() const;
    void InitDescriptor(MvAttrType type, MvAttrAccess access, MvAttrCategory category,
                        MvAttrVisibility visibility, int32_t number);
    void AddAliases(MvAttrCategory category, int32_t number, const char* alias1, const char* alias2,
                    const char* alias3);

    bool m_valid;
    MvAttrDescStruct m_desc;
    std::string m_name;
    // A deque: aliases keep their place in memory when a twin is appended.
    AliasList m_aliases;
    int32_t m_busPrefix = 0;
    bool m_hideFirstAlias = false;
    int32_t m_number;
};
