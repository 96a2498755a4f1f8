#include "TestRcReadout.h"

#include <array>

#include "DDrStatus.h"

std::unique_ptr<TRcDesc> TestRcReadout::Descriptor(bool synthesized)
{
    auto desc = std::make_unique<TRcDesc>(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc->BuildNewFrontend(2, 4);
    desc->BuildNewDigitizer(synthesized ? 2 : 0, 1);
    desc->BuildNewTimebase(synthesized ? 3 : 0, 105, 0);
    desc->BuildNewTrigger(0, 1);
    desc->BuildNewSupport(0);
    std::array<int32_t, DDrDescVarA::NbrRawWords> image{};
    desc->CodeIntoRaw(image.data());
    desc->DecodeFromRaw(image.data());
    return desc;
}

MvReadParameters TestRcReadout::Request(MvReadType type, MvReadDataMode mode, int32_t segments,
                                        int32_t samples)
{
    MvReadParameters request{};
    request.dataType = type;
    request.readMode = mode;
    request.nbrSegments = segments;
    request.nbrSamplesPerSeg = samples;
    request.segmentOffset = samples;
    return request;
}

TestRcReadout::TestRcReadout(int32_t samples, int32_t segments)
    : desc(Descriptor(false)), setup(list, *desc), chanDesc(*desc, *desc, nullptr, 0, 1, -1)
{
    setup.conf.realNbrSamplesRule = TestRcBoardConf::ExactSegments();
    setup.AddChannel(chanDesc);
    list.SetAttrLong(0, "samples", samples, false);
    list.SetAttrLong(0, "segments", segments, false);
    setup.Update();
    setup.acq.SaveSetup();
    setup.tb->SaveSetup();
    params.setup = &setup;
    params.stateMachine = &stateMachine;
    params.boardDesc = desc.get();
    params.chanDesc = &chanDesc;
    params.wformAddress = &wform;
    params.sqnceAddress = &sqnce;
}

void TestRcReadout::UseReader(TRcBoardRead& boardReader)
{
    params.channelReader = &boardReader;
    params.masterReader = &boardReader;
}

DDrStatus TestRcReadout::Read(const MvReadParameters& request, void* data, MvDataDescriptor* descriptor,
                              void* segDescs)
{
    params.request = request;
    params.dataArray = data;
    params.dataDesc = descriptor;
    params.segDescArray = segDescs;
    timer.StartOverall();
    timer.StartReadStatus();
    return reader.ReadData(params, timer);
}
