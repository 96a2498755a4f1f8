#pragma once

#include <array>
#include <cstdint>

#include "DDrInterfaceType.h"
#include "UTlAttrLong.h"
#include "UTlAttrString.h"
#include "UTlAttrStringFunction.h"

class DDrIOInterface;
class UTlAttrList;

// The IVI inherent attributes of the library's third-generation generator
// interface, published in the driver-wide attribute list. Apart from "Cache",
// which keeps whatever a client writes, the values never change.
class DDrAttrIviInherent
{
public:
    DDrAttrIviInherent(DDrIOInterface& ioInterface, DDrInterfaceType interfaceType);
    DDrAttrIviInherent(const DDrAttrIviInherent&) = delete;
    DDrAttrIviInherent& operator=(const DDrAttrIviInherent&) = delete;
    virtual ~DDrAttrIviInherent();

    void AddToList(UTlAttrList* list);
    void RemoveFromContainer();

protected:
    virtual void AddAttributes();
    virtual void RemoveAttributes();

private:
    static constexpr size_t NbrAttributes = 8;
    std::array<UTlAttrA*, NbrAttributes> Attributes();

    UTlAttrList* m_list = nullptr;
    DDrInterfaceType m_interfaceType;
    int32_t m_chanAndNbr = 0;
    UTlAttrLong m_attrCache;
    UTlAttrLong m_attrClassSpecMajor;
    UTlAttrLong m_attrClassSpecMinor;
    UTlAttrString m_attrClassDriverDescription;
    UTlAttrString m_attrClassDriverPrefix;
    UTlAttrStringFunction<DDrIOInterface> m_attrClassDriverRevision;
    UTlAttrString m_attrClassDriverVendor;
    UTlAttrString m_attrGroupCapabilities;
};
