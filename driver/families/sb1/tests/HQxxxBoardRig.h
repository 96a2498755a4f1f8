#pragma once

#include "DDrSettlingTime.h"
#include "TRcAcqSetup.h"
#include "TRcAveragerSetupHQxxx.h"
#include "TRcBoardHQxxx.h"
#include "TRcBoardReadHQxxx.h"
#include "TRcChanConf.h"
#include "TRcChanDesc.h"
#include "TRcDesc.h"
#include "TRcInstrSetup.h"
#include "TRcInstrStateMachine.h"
#include "TRcReadDataTimer.h"
#include "TestKX823BoardRig.h"
#include "TestRcDescField.h"
#include "UTlAttrList.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace hqxxx_board_test {

using Trace = std::vector<std::string>;

inline constexpr uint32_t MultiAccessAddress = 0x318;

// Register `number` of averager FPGA `fpga` (generic designs of 256
// registers at 0x2000 + 0x400 per FPGA).
inline uint32_t Reg(int32_t fpga, int32_t number)
{
    return 0x2000 + 0x400 * static_cast<uint32_t>(fpga) + 4 * static_cast<uint32_t>(number);
}

inline std::string W(uint32_t address, uint32_t value)
{
    char line[24];
    std::snprintf(line, sizeof line, "W %04X %08X", address, value);
    return line;
}

inline std::string R(uint32_t address)
{
    char line[16];
    std::snprintf(line, sizeof line, "R %04X", address);
    return line;
}

inline bool Has(const Trace& trace, const std::string& line)
{
    return std::find(trace.begin(), trace.end(), line) != trace.end();
}

inline size_t IndexOf(const Trace& trace, const std::string& line)
{
    return static_cast<size_t>(std::find(trace.begin(), trace.end(), line) - trace.begin());
}

// A descriptor change: the acquisition modes of the averager options, then
// the test's own fields.
inline TestKX823BoardRig::Build WithModes(const std::vector<std::pair<const char*, uint32_t>>& fields = {})
{
    return [fields](TRcDesc& desc) {
        for (const int32_t mode :
             {TRcDescBoardA::AcqAverager, TRcDescBoardA::AcqPingPong, TRcDescBoardA::AcqSimpleTDC,
              TRcDescBoardA::AcqPeakTDC, TRcDescBoardA::AcqSSR}) {
            TestRcDescField(desc, "mode", 1, mode);
        }
        for (const auto& [name, value] : fields) {
            TestRcDescField(desc, name, value);
        }
    };
}

// An HQxxx board of the family's classes on its recording module, with the
// setups an instrument over that one board makes (its averager setup
// included) and a state machine of its acquisitions.
class HQBoardRig
{
public:
    explicit HQBoardRig(const char* model = "HQ896", const TestKX823BoardRig::Build& build = WithModes())
        : rig(model, build, 0, [](DDrDevice& device, const UTlIniFile& ini, const DDrGeoMap& map) {
              return std::make_unique<TRcBoardHQxxx>(device, ini, map);
          })
    {
        board = dynamic_cast<TRcBoardHQxxx*>(rig.board.get());
        TRcBoard* boards[] = {board};
        created = TRcInstrSetup::Create(setupList, boards, 1, 0, &rig.setup->conf,
                                        UTlSetupBase::Visibility::Publish, setup);
        reader = board != nullptr ? board->GetBoardReadHQxxx() : nullptr;
        stateMachine.Init();
    }
    ~HQBoardRig() { setup.reset(); }

    // The mode and averager attributes (channel 0), made coherent and saved
    // as a load saves them.
    void Configure(int32_t mode, const std::vector<std::pair<const char*, int32_t>>& attributes = {})
    {
        setupList.SetAttrLong(0, "mode", mode, false);
        for (const auto& [name, value] : attributes) {
            int32_t copy = value;
            Avg().SetAttribute(0, name, &copy);
        }
        TRcInstrSetup::ApplyType apply = TRcInstrSetup::ApplyAtStart;
        setup->Update(false, false, false, apply);
        setup->SaveSetup();
    }
    DDrStatus LoadFull()
    {
        DDrSettlingTime settling;
        afterLoad = TRcBoard::AfterLoadNothing;
        return board->LoadFull(setup.get(), &rig.setup->conf, &settling, nullptr, &afterLoad);
    }
    TRcAveragerSetupHQxxx& Avg() const { return *setup->GetSetupOfAveragerHQxxx(); }
    const TRcChanDesc& Chan(int32_t channel) const { return *board->GetDigChanDesc(channel); }
    int32_t Get(const char* name) const
    {
        int32_t value = 0;
        Avg().GetAttribute(0, name, &value, UTlVar::Status::Coherent);
        return value;
    }
    DDrStatus ReadSums(int32_t channel, int32_t segment, int32_t count, uint32_t* data, int8_t** start)
    {
        return reader->ReadHqWform(*setup, stateMachine, Chan(channel), conf, 2, 2, 0, segment, 0, count,
                                   data, 4 * count, start, timer);
    }
    // The next reads of `count` words from `address` answer `words`.
    void Script(uint32_t address, std::vector<uint32_t> words)
    {
        scripted[address] = std::move(words);
        rig.sim->readScript = [this](uint32_t address, uint32_t count, uint32_t* out) {
            const auto found = scripted.find(address);
            if (found == scripted.end() || found->second.size() < count) {
                return false;
            }
            std::copy_n(found->second.begin(), count, out);
            return true;
        };
    }

    TestKX823BoardRig rig;
    TRcBoardHQxxx* board = nullptr;
    TRcBoardReadHQxxx* reader = nullptr;
    UTlAttrList setupList{1};
    std::unique_ptr<TRcInstrSetup> setup;
    DDrStatus created;
    TRcInstrStateMachine stateMachine;
    TRcChanConf conf;
    TRcReadDataTimer timer;
    TRcBoard::AfterLoadType afterLoad = TRcBoard::AfterLoadNothing;
    std::map<uint32_t, std::vector<uint32_t>> scripted;
};

} // namespace hqxxx_board_test
