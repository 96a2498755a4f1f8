#include "DDrAttrIviInherent.h"

#include "DDrIOInterface.h"
#include "UTlAttrList.h"

namespace {

constexpr MvAttrCategory IviCategory = MvAttrCategoryInternal;
constexpr MvAttrVisibility IviVisibility = MvAttrVisibilityPublic;

UTlAttrLong IviLong(const char* name, MvAttrAccess access, const char* publicName)
{
    return UTlAttrLong(name, access, IviCategory, IviVisibility, 0, publicName);
}

UTlAttrString IviText(const char* name, const char* publicName)
{
    return UTlAttrString(name, MvAttrAccessReadOnly, IviCategory, IviVisibility, 0, publicName);
}

} // namespace

DDrAttrIviInherent::DDrAttrIviInherent(DDrIOInterface& ioInterface, DDrInterfaceType interfaceType)
    : m_interfaceType(interfaceType), m_attrCache(IviLong("m_attrCache", MvAttrAccessReadWrite, "Cache")),
      m_attrClassSpecMajor(
          IviLong("m_attrClassSpecMajor", MvAttrAccessReadOnly, "ClassDriverClassSpecMajorVersion")),
      m_attrClassSpecMinor(
          IviLong("m_attrClassSpecMinor", MvAttrAccessReadOnly, "ClassDriverClassSpecMinorVersion")),
      m_attrClassDriverDescription(IviText("m_attrClassDriverDescription", "ClassDriverDescription")),
      m_attrClassDriverPrefix(IviText("m_attrClassDriverPrefix", "ClassDriverPrefix")),
      m_attrClassDriverRevision(&ioInterface, &DDrIOInterface::GetVersionDll, nullptr,
                                "m_attrClassDriverRevision", MvAttrAccessReadOnly, IviCategory, IviVisibility,
                                m_chanAndNbr, "ClassDriverRevision"),
      m_attrClassDriverVendor(IviText("m_attrClassDriverVendor", "ClassDriverVendor")),
      m_attrGroupCapabilities(IviText("m_attrGroupCapabilities", "GroupCapabilities"))
{
    UTlAttrA::Consistency const setOnly = UTlAttrA::Consistency::SetOnly;
    m_attrCache.Set(0, setOnly);
    m_attrClassSpecMajor.Set(3, setOnly);
    m_attrClassSpecMinor.Set(0, setOnly);
    m_attrClassDriverDescription.Set("Morvane Generator", setOnly);
    m_attrClassDriverPrefix.Set("MvG4", setOnly);
    m_attrClassDriverVendor.Set("Morvane", setOnly);
    m_attrGroupCapabilities.Set("IviFgenBase,IviFgenStdFunc,IviFgenArbWfm", setOnly);
}

DDrAttrIviInherent::~DDrAttrIviInherent()
{
    RemoveFromContainer();
}

void DDrAttrIviInherent::AddToList(UTlAttrList* list)
{
    if (m_list != nullptr) {
        RemoveAttributes();
    }
    m_list = list;
    if (m_list != nullptr) {
        AddAttributes();
    }
}

void DDrAttrIviInherent::RemoveFromContainer()
{
    if (m_list != nullptr) {
        RemoveAttributes();
        m_list = nullptr;
    }
}

std::array<UTlAttrA*, DDrAttrIviInherent::NbrAttributes> DDrAttrIviInherent::Attributes()
{
    return {&m_attrCache,
            &m_attrClassSpecMajor,
            &m_attrClassSpecMinor,
            &m_attrClassDriverDescription,
            &m_attrClassDriverPrefix,
            &m_attrClassDriverRevision,
            &m_attrClassDriverVendor,
            &m_attrGroupCapabilities};
}

void DDrAttrIviInherent::AddAttributes()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_list->AddAttribute(attribute);
    }
}

void DDrAttrIviInherent::RemoveAttributes()
{
    for (UTlAttrA* attribute : Attributes()) {
        m_list->RemoveAttribute(attribute);
    }
}
