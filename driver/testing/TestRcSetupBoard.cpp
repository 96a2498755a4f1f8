#include "TestRcSetupBoard.h"

#include "TRcDesc.h"
#include "TestRcDescField.h"

TestRcSetupBoard::TestRcSetupBoard(uint32_t index, const TestRcBoardShape& shape, int32_t userBase)
    : TestRcBoard(index, [shape](TRcDesc& desc) {
          DefaultBuild(desc);
          // Both impedances offered.
          TestRcDescField(desc, "coupl", 0x1F);
          TestRcDescField(desc, "tbType", static_cast<uint32_t>(shape.timebase));
          TestRcDescField(desc, "trType", static_cast<uint32_t>(shape.trigType));
          TestRcDescField(desc, "nbrDigChan", static_cast<uint32_t>(shape.channels));
          TestRcDescField(desc, "FrqCntr", static_cast<uint32_t>(shape.fcounter));
          TestRcDescField(desc, "dmxType", static_cast<uint32_t>(shape.mezzanine ? 1 : shape.demux));
          TestRcDescField(desc, "board", shape.mezzanine ? 1u : 0u);
          TestRcDescField(desc, "trClass", 0x7F);
          TestRcDescField(desc, "mode", shape.mezzClocks ? 1u : 0u, TRcDescBoardA::AcqMezzIOClocks);
          TestRcDescField(desc, "mode", shape.peakTdc ? 1u : 0u, TRcDescBoardA::AcqPeakTDC);
          TestRcDescField(desc, "mode", shape.averager ? 1u : 0u, TRcDescBoardA::AcqAverager);
          TestRcDescField(desc, "avgMem", static_cast<uint32_t>(shape.avgMem));
          if (shape.interleave >= 0) {
              TestRcDescField(desc, "chIleave", static_cast<uint32_t>(shape.interleave));
          }
          if (shape.clockStates >= 0) {
              TestRcDescField(desc, "extClk", static_cast<uint32_t>(shape.clockStates));
          }
      })
{
    const auto trigBase = static_cast<int32_t>(-1 - 2 * index);
    for (int32_t channel = 0; channel < GetBoardDesc().GetNbrOfDigChannels(); ++channel) {
        channels.push_back(std::make_unique<TestSafeChannelCntrl>(
            parts, TRcChanDesc(GetBoardDesc(), GetChannelsDesc(), this, channel, userBase, trigBase)));
    }
    const TRcChanDesc first(GetBoardDesc(), GetChannelsDesc(), this, -1, userBase, trigBase);
    const TRcChanDesc second(GetBoardDesc(), GetChannelsDesc(), this, -2, userBase, trigBase);
    trigger = std::make_unique<TestInputsTrigCntrl>(parts, calParts, GetBoardDesc(), first, second, 0);
}
