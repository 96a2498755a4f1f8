#pragma once

#include <memory>

#include "DDrModelList.h"
#include "TRcDescKX996.h"

// A KX996 descriptor from its model row whose revision, converters,
// channels, sample width and trigger type a test chooses.
class Kx996ControlsDesc : public TRcDescKX996
{
public:
    struct Values
    {
        bool notRevA = false;
        int32_t adcsPerChannel = 2;
        int32_t channels = 2;
        int32_t dataBits = 10;
        TrigType triggerType = 0;
        bool extCkViaVCO = false;
    };

    explicit Kx996ControlsDesc(const char* model = "KX996")
        : TRcDescKX996(DDrModelList::GetModelFromName(model).iface,
                       DDrModelList::GetModelFromName(model).devType)
    {
        BuildConfiguration("CH", 1, 0, DDrModelList::GetModelFromName(model), nullptr, nullptr);
        values.adcsPerChannel = TRcDescKX996::GetNbrOfADCsPerChannel();
        values.channels = TRcDescKX996::GetNbrOfDigChannels();
        values.dataBits = TRcDescKX996::GetNbrOfDataBits();
        values.triggerType = TRcDescKX996::GetTriggerType();
    }

    bool GetIsNotRevA() const override { return values.notRevA; }
    int32_t GetNbrOfADCsPerChannel() const override { return values.adcsPerChannel; }
    int32_t GetNbrOfDigChannels() const override { return values.channels; }
    int32_t GetNbrOfDataBits() const override { return values.dataBits; }
    TrigType GetTriggerType() const override { return values.triggerType; }
    bool GetExtCkViaVCO() const override { return values.extCkViaVCO; }

    Values values;
};
