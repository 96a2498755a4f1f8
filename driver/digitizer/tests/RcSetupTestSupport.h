#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "DDrDescVarA.h"
#include "DDrStatus.h"
#include "MvModelOption.h"
#include "TRcAcqSetup.h"
#include "TRcDesc.h"
#include "TRcLUVSetup.h"
#include "TRcTbSetupDiscrete.h"
#include "TRcTbSetupFine.h"
#include "TRcZkbusSetup.h"
#include "TestRcBoardConf.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"
#include "UTlSetupBase.h"

using RcView = UTlVar::Status;
inline constexpr UTlSetupBase::Visibility RcPublish = UTlSetupBase::Visibility::Publish;
inline constexpr UTlSetupBase::Visibility RcPrivate = UTlSetupBase::Visibility::Private;
inline constexpr UTlSetupBase::Visibility RcCalibration = UTlSetupBase::Visibility::Calibration;

// A digitizer descriptor made with the building blocks, whose fields a test
// may also set by name as a module's EEPROM image would carry them: the
// value goes into the coded image, which the descriptor then decodes.
class RcDesc : public TRcDesc
{
public:
    RcDesc() : TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer) {}

    // A 1 GHz digitizer of four channels with one converter each, read
    // back from its image as a module's descriptor is.
    static std::unique_ptr<RcDesc> Digitizer()
    {
        auto desc = std::make_unique<RcDesc>();
        desc->BuildNewFrontend(2, 4);
        desc->BuildNewDigitizer(0, 1);
        desc->BuildNewTimebase(0, 105, 0);
        desc->BuildNewTrigger(0, 1);
        desc->BuildNewSupport(0);
        desc->Recode();
        return desc;
    }

    // Decodes the descriptor's own image, which derives its scale lists.
    RcDesc& Recode()
    {
        std::array<int32_t, DDrDescVarA::NbrRawWords> image{};
        CodeIntoRaw(image.data());
        DecodeFromRaw(image.data());
        return *this;
    }

    RcDesc& Field(const char* name, uint32_t value, int32_t element = 0)
    {
        TestRcDescField(*this, name, value, element);
        return *this;
    }

    RcDesc& Option(uint32_t id, int32_t value = MvModelOption::NoValue)
    {
        AddOption(MvModelOption{id, "", value});
        return *this;
    }
};

// The setups of one instrument over a descriptor and a scripted board
// configuration, made coherent together as the instrument does it; a
// published rig installs itself as the coercion of its list, so that a
// client's write by name updates them all.
class RcSetups : public UTlSetupBase
{
public:
    enum Grid
    {
        FineGrid,
        DiscreteGrid
    };

    RcSetups(UTlAttrList& list, const TRcDesc& desc, Grid grid,
             const Visibility& visibility = Visibility::Publish, bool severalModules = false,
             bool hasSar = true, bool externalMemory = false)
        : m_list(list), conf(list), acq(list, desc, true, severalModules, visibility),
          luv(list, desc, visibility, true), zkbus(list, desc, 0, visibility)
    {
        conf.realNbrSamplesRule = Layout(0, 0);
        conf.values.hasExternalMemory = externalMemory;
        if (grid == FineGrid) {
            tb = std::make_unique<TRcTbSetupFine>(list, desc, desc, desc, desc, luv, &conf, zkbus, acq,
                                                  visibility, hasSar);
        } else {
            tb = std::make_unique<TRcTbSetupDiscrete>(list, desc, desc, desc, desc, luv, &conf, zkbus, acq,
                                                      visibility, hasSar);
        }
        if (visibility.GetLevel() == Visibility::Publish) {
            list.InstallCoertionSetup(this);
        }
    }
    ~RcSetups() override { m_list.InstallCoertionSetup(nullptr); }

    DDrStatus Update() override
    {
        DDrStatus status = acq.Update(false);
        luv.SetStartStop(tb->GetClockState(UTlVar::Status::Requested) == MvCkExtStartStop);
        status.KeepWorse(luv.Update());
        status.KeepWorse(tb->Update(false));
        return status;
    }
    void BackAnnotate() override
    {
        acq.BackAnnotate();
        luv.BackAnnotate();
        tb->BackAnnotate();
    }
    void SaveSetup() override
    {
        acq.SaveSetup();
        luv.SaveSetup();
        tb->SaveSetup();
    }

    // A memory layout in whole groups of the acquisition group: a segment
    // takes its samples and an overhead, rounded up; some groups are reserved.
    static TestRcBoardConf::RealNbrSamplesRule Layout(uint64_t overhead, uint64_t reservedGroups)
    {
        return [overhead, reservedGroups](const TestRcBoardConf::RealNbrSamplesCall& call) {
            const uint64_t group = static_cast<uint64_t>(std::max(call.acqGroup, 1));
            const uint64_t real = (call.nominalSamples + overhead + group - 1) / group * group;
            return std::array<uint64_t, 5>{real / group, real, 0, reservedGroups, real - overhead};
        };
    }

    TRcTbSetupFine& Fine() { return dynamic_cast<TRcTbSetupFine&>(*tb); }
    TRcTbSetupDiscrete& Discrete() { return dynamic_cast<TRcTbSetupDiscrete&>(*tb); }

private:
    UTlAttrList& m_list;

public:
    TestRcBoardConf conf;
    TRcAcqSetup acq;
    TRcLUVSetup luv;
    TRcZkbusSetup zkbus;
    std::unique_ptr<TRcTbSetup> tb;
};

// Reads and writes a published attribute by name as a client does.
class RcClient
{
public:
    explicit RcClient(UTlAttrList& list) : m_list(list) {}

    int32_t Long(const char* name, int32_t channel = 0) const
    {
        int32_t value = -12345;
        m_list.GetAttrLong(channel, name, &value);
        return value;
    }
    double Double(const char* name, int32_t channel = 0) const
    {
        double value = -12345.0;
        m_list.GetAttrDouble(channel, name, &value);
        return value;
    }
    int32_t SetLong(const char* name, int32_t value, int32_t channel = 0)
    {
        return m_list.SetAttrLong(channel, name, value, false).GetCode();
    }
    int32_t SetDouble(const char* name, double value, int32_t channel = 0)
    {
        return m_list.SetAttrDouble(channel, name, value, false).GetCode();
    }
    bool Has(const char* name, int32_t channel = 0) const
    {
        UTlAttrList::iterator entry;
        return m_list.Find(name, channel, entry);
    }

private:
    UTlAttrList& m_list;
};

// The entries an enumerated attribute of the list offers now, by index.
inline std::vector<int32_t> RcOffered(const UTlAttrList& list, int32_t channel, const char* name)
{
    IviRangeTable table{};
    std::vector<int32_t> offered;
    if (list.GetAttrRangeTable(channel, name, &table).GetCode() != 0 || table.rangeValues == nullptr) {
        return offered;
    }
    for (const IviRangeTableEntry* entry = table.rangeValues; entry->cmdString != IVI_RANGE_TABLE_END_STRING;
         ++entry) {
        offered.push_back(static_cast<int32_t>(entry->discreteOrMinValue));
    }
    return offered;
}
