#include "TRcCalSeqSetup.h"

#include "TRcCalibratorMeasuresA.h"

namespace {

constexpr int32_t seqSetupDefaultInput = 2;
constexpr MvCalImpIndex seqSetupDefaultImpIndex = 2;
constexpr MvFixedFS seqSetupDefaultFullScale = 0;

// The descriptor of the channel the settings selected; none before a
// channel setting, whatever the board would answer for the default value.
const TRcChanDesc* SeqSetupChannel(const TRcCalibratorMeasuresA& measures, int32_t channel)
{
    return channel != TRcCalSeqSetupItem::NoValueS32 ? measures.GetDigChanDesc(channel) : nullptr;
}

} // namespace

TRcCalSeqSetup::TRcCalSeqSetup(const TRcCalSeqSetup& other)
    : level(LevelCopy), items(other.items), index(other.index)
{}

TRcCalSeqSetup::TRcCalSeqSetup(const TRcCalSeqSetup& other, const Level& newLevel)
    : level(newLevel), items(other.items), index(other.index)
{}

TRcCalSeqSetup& TRcCalSeqSetup::operator=(const TRcCalSeqSetup& other)
{
    level = LevelCopy;
    items = other.items;
    index = other.index;
    return *this;
}

void TRcCalSeqSetup::Add(const TRcCalSeqSetupItem& item)
{
    if (index.insert(item).second)
        items.push_back(item);
}

void TRcCalSeqSetup::Add_s32(const TRcCalSeqSetupItem::Attribute& attribute, const int32_t& value)
{
    Add(TRcCalSeqSetupItem(attribute, value));
}

void TRcCalSeqSetup::Add_f64(const TRcCalSeqSetupItem::Attribute& attribute, const double& value)
{
    Add(TRcCalSeqSetupItem(attribute, value));
}

void TRcCalSeqSetup::Replace_s32(const TRcCalSeqSetupItem::Attribute& attribute, const int32_t& oldValue,
                                 const int32_t& newValue)
{
    const TRcCalSeqSetupItem oldItem(attribute, oldValue);
    items.remove(oldItem);
    const TRcCalSeqSetupItem newItem(attribute, newValue);
    items.push_back(newItem);
    index.erase(newItem);
    index.insert(newItem);
}

const TRcCalSeqSetupItem* TRcCalSeqSetup::Find(const TRcCalSeqSetupItem::Attribute& attribute) const
{
    const auto found = index.find(TRcCalSeqSetupItem(attribute));
    return found != index.end() ? &*found : nullptr;
}

int32_t TRcCalSeqSetup::Get_s32(const TRcCalSeqSetupItem::Attribute& attribute) const
{
    const TRcCalSeqSetupItem* item = Find(attribute);
    return item != nullptr ? item->valueS32 : TRcCalSeqSetupItem::NoValueS32;
}

double TRcCalSeqSetup::Get_f64(const TRcCalSeqSetupItem::Attribute& attribute) const
{
    const TRcCalSeqSetupItem* item = Find(attribute);
    return item != nullptr ? item->valueF64 : 0.0;
}

DDrStatus TRcCalSeqSetup::Execute(TRcCalibratorMeasuresA& measures, const TRcCalDescA&) const
{
    int32_t input = seqSetupDefaultInput;
    MvCalImpIndex impIndex = seqSetupDefaultImpIndex;
    MvFixedFS fullScale = seqSetupDefaultFullScale;
    int32_t channel = TRcCalSeqSetupItem::NoValueS32;
    for (const TRcCalSeqSetupItem& item : items) {
        switch (item.attribute) {
        case TRcCalSeqSetupItem::AttrInput:
            input = item.valueS32;
            break;
        case TRcCalSeqSetupItem::AttrPath:
            measures.SetPath(item.valueS32);
            break;
        case TRcCalSeqSetupItem::AttrIntClockFreq:
            measures.SetTimeBaseConfigIntCk(item.valueF64);
            break;
        case TRcCalSeqSetupItem::AttrChannel:
            channel = item.valueS32;
            break;
        case TRcCalSeqSetupItem::AttrImpIndex:
            impIndex = item.valueS32;
            break;
        case TRcCalSeqSetupItem::AttrFullScale:
            fullScale = item.valueS32;
            break;
        case TRcCalSeqSetupItem::AttrApplyChannel:
            if (const TRcChanDesc* chanDesc = SeqSetupChannel(measures, channel))
                measures.SetChannelFullScaleAndImp(*chanDesc, input, fullScale, impIndex);
            break;
        case TRcCalSeqSetupItem::AttrBwLimit:
            if (const TRcChanDesc* chanDesc = SeqSetupChannel(measures, channel))
                measures.SetChannelBwLimit(*chanDesc, item.valueS32);
            break;
        case TRcCalSeqSetupItem::AttrExtClockFreq:
            measures.SetTimeBaseConfigExtCk(
                static_cast<TRcCalibratorMeasuresA::ExtCkFreqType>(item.valueS32));
            break;
        default:
            break;
        }
    }
    return DDrStatus();
}
