#pragma once

#include "UTlAttrA.h"
#include "UTlAttrSort.h"

#include <cstddef>
#include <map>
#include <memory>
#include <span>

class DDrStatus;
class UTlSetupBase;

// The directory of the attributes of one instrument, keyed by public name
// and channel. The list does not own the attributes: their owners add them
// and remove them again before destroying them. Every write goes through the
// access, type and lock checks, with the list's consistency.
class UTlAttrList
{
public:
    using Map = std::map<UTlAttrSort, UTlAttrA*, UTlAttrSort::Less>;
    using iterator = Map::const_iterator;

    // The channel value that stands for the master board's identifier.
    static constexpr int32_t MasterBoardChannel = INT32_MIN;
    // Names longer than this are refused.
    static constexpr size_t MaxNameLength = 256;
    // Entries beyond this number are left out of the published chain.
    static constexpr size_t MaxPublishedDescriptors = 40000;

    // A disabled list, for temporary objects whose attributes must not be
    // published.
    UTlAttrList();
    explicit UTlAttrList(int32_t instrumentId);
    UTlAttrList(const UTlAttrList&) = delete;
    UTlAttrList& operator=(const UTlAttrList&) = delete;
    virtual ~UTlAttrList();

    void AddAttribute(UTlAttrA* attribute);
    // Removes the entries of the attribute's names that map to it.
    int RemoveAttribute(UTlAttrA* attribute);
    // Adds each attribute, or none: one that cannot be added (no memory)
    // takes the entries of those before it back out, then lets the failure
    // go on, so that a constructor that fails leaves no entry of attributes
    // about to be destroyed.
    void AddAttributes(std::span<UTlAttrA* const> attributes);
    void RemoveAttributes(std::span<UTlAttrA* const> attributes);
    bool AttributeExist(const UTlAttrA* attribute) const;
    bool Find(const char* name, int32_t channel, iterator& entry) const;
    void SetMasterBoardId(int32_t boardId);
    // A private working instrument keeps its attributes out of every list.
    void SetEnabled(bool enabled);
    void InstallCoertionSetup(UTlSetupBase* setup);
    void Lock();
    void Unlock();
    void FillBuffers();
    const MvAttrDescStruct* GetAllDescriptors() const;

    DDrStatus GetAttr(int32_t channel, const char* name, MvAttrVisibility minimum, UTlAttrA*& result) const;
    DDrStatus GetAttrLong(int32_t channel, const char* name, int32_t* value) const;
    DDrStatus GetAttrDouble(int32_t channel, const char* name, double* value) const;
    DDrStatus GetAttrString(int32_t channel, const char* name, char* buffer, int32_t bufferSize) const;
    DDrStatus SetAttrLong(int32_t channel, const char* name, int32_t value, bool lock);
    DDrStatus SetAttrDouble(int32_t channel, const char* name, double value, bool lock);
    DDrStatus SetAttrString(int32_t channel, const char* name, const char* value, bool lock);
    DDrStatus GetRegister(int32_t boardId, const char* name, int32_t unused, uint32_t* value,
                          uint16_t* locked) const;
    DDrStatus SetRegister(int32_t boardId, const char* name, uint32_t unused, uint32_t value, uint16_t lock);
    DDrStatus GetAttrDescriptor(int32_t channel, const char* name, MvAttrDescStruct* destination) const;
    DDrStatus GetAttrRangeTable(int32_t channel, const char* name, IviRangeTable* destination) const;
    DDrStatus SetAttrLock(int32_t channel, const char* name, uint16_t lock);
    DDrStatus SetAttrCallBackLong(int32_t channel, const char* name, MvAttrCallBackLong callBack, void* user);
    DDrStatus SetAttrCallBackDouble(int32_t channel, const char* name, MvAttrCallBackDouble callBack,
                                    void* user);
    DDrStatus SetAttrCallBackString(int32_t channel, const char* name, MvAttrCallBackString callBack,
                                    void* user);
    DDrStatus SetAttrCallBackInt64(int32_t channel, const char* name, MvAttrCallBackInt64 callBack,
                                   void* user);
    // The only option is "disableUpdate": 1 suspends the coherence work of
    // every write, 0 resumes it and tells whether an update is now due.
    DDrStatus SetAttrOption(const char* option, int32_t value, bool* updateNeeded);

private:
    int32_t ResolveChannel(int32_t channel) const;
    DDrStatus FindWritable(int32_t channel, const char* name, UTlAttrA*& attribute) const;
    template <typename Write> DDrStatus WriteAndLock(UTlAttrA& attribute, bool lock, Write write);
    // Registers a callback on an attribute of the typed base Typed; any other attribute is of the wrong type.
    template <typename Typed, typename CallBack>
    DDrStatus SetTypedCallBack(int32_t channel, const char* name,
                               DDrStatus (Typed::*setCallBack)(CallBack, void*), CallBack callBack,
                               void* user);
    void ReportUndestroyed() const;

    bool m_closed = false;
    bool m_enabled;
    int32_t m_instrumentId;
    int32_t m_masterBoardId = 0;
    UTlAttrA::Consistency m_consistency{UTlAttrA::Consistency::UpdateSetup};
    Map m_entries;
    std::unique_ptr<MvAttrDescStruct[]> m_descriptors;
    size_t m_descriptorCapacity = 0;
    MvAttrDescStruct* m_firstDescriptor = nullptr;
};
