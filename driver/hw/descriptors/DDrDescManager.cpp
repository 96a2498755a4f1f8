#include "DDrDescManager.h"
#include "UTlKeptTable.h"

#include "DDrDesc.h"
#include "DDrModel.h"
#include "DDrModelList.h"

namespace {

constexpr int32_t BridgeRegionWord = 11;
constexpr uint32_t BridgeExtraLongLoadBit = 1u << 25;

} // namespace

// Descriptor classes by the model table's descriptor kind. The board
// families enter their classes here; a kind without a class gets the plain
// descriptor.
DDrDescManager::KindTable& DDrDescManager::Kinds()
{
    // Never destroyed by exit (an unload deletes it): an open while the program ends reads it in another
    // thread after exit has run the destructors of statics.
    static KindTable& kinds = UTlKeptTable::Make<KindTable>();
    return kinds;
}

DDrDescManager::Maker DDrDescManager::RegisterKind(int32_t descKind, Maker maker)
{
    KindTable& kinds = Kinds();
    const auto found = kinds.find(descKind);
    const Maker previous = found == kinds.end() ? nullptr : found->second;
    if (maker == nullptr) {
        kinds.erase(descKind);
    } else {
        kinds[descKind] = maker;
    }
    return previous;
}

std::unique_ptr<DDrDesc> DDrDescManager::MakeOfKind(int32_t descKind, MvIface iface, MvDevType devType)
{
    const KindTable& kinds = Kinds();
    const auto found = kinds.find(descKind);
    if (found == kinds.end()) {
        return std::make_unique<DDrDesc>(iface, devType);
    }
    return found->second(iface, devType);
}

MvIface DDrDescManager::DeducedIFace(const int32_t* image)
{
    const bool extraLongLoad = (static_cast<uint32_t>(image[BridgeRegionWord]) & BridgeExtraLongLoadBit) != 0;
    return extraLongLoad ? MvIfaceExtraLongLoad : MvIfaceStandardLoad;
}

std::unique_ptr<DDrDesc> DDrDescManager::new_DDrDesc(const int32_t* image)
{
    const MvIface deduced = DeducedIFace(image);
    auto plain = std::make_unique<DDrDesc>(deduced, MvDevTypeNone);
    plain->DecodeFromRaw(image);
    if (!DDrDesc::IsValidVendorId(plain->GetVendorID())) {
        return plain;
    }
    const MvDevType devType = plain->GetDeviceType();
    MvIface iface = plain->GetInterfaceType();
    if (deduced == MvIfaceExtraLongLoad) {
        iface = MvIfaceExtraLongLoad;
    }
    const int32_t descKind = DDrModelList::GetModel(plain->GetModelId()).descKind;
    plain.reset();
    std::unique_ptr<DDrDesc> desc = MakeOfKind(descKind, iface, devType);
    desc->DecodeFromRaw(image);
    return desc;
}

std::unique_ptr<DDrDesc> DDrDescManager::new_DDrDesc(const char* serialBegin, int32_t serialNumber,
                                                     int16_t cpldVersion, const DDrModel& model,
                                                     const uint8_t* data, const uint16_t* words)
{
    std::unique_ptr<DDrDesc> desc = MakeOfKind(model.descKind, model.iface, model.devType);
    desc->BuildConfiguration(serialBegin, serialNumber, cpldVersion, model, data, words);
    return desc;
}
