#include "TestPartsDesc.h"

TestPartsDesc::TestPartsDesc() : TRcDesc(MvIfaceStandardLoad, MvDevTypeDigitizer)
{
    BuildNewFrontend(2, 4);
    BuildNewDigitizer(0, 1);
    BuildNewTimebase(0, 105, 0);
    BuildNewTrigger(0, 1);
    BuildNewSupport(0);
    values = Values{TRcDesc::GetTemperatureConf(),
                    TRcDesc::GetSupportType(),
                    TRcDesc::GetTriggerType(),
                    TRcDesc::GetTimebaseType(),
                    TRcDesc::GetChanCombination(),
                    TRcDesc::GetHasLUV361(),
                    TRcDesc::GetNbrOfADCsPerChannel(),
                    TRcDesc::GetNbrOfDigChannels(),
                    TRcDesc::GetDigitizerType(),
                    TRcDesc::GetMaxChannelCombination(),
                    TRcDesc::GetNbrOfDigitizers(),
                    TRcDesc::GetIsNotRevA(),
                    TRcDesc::GetFPGALinks(),
                    TRcDesc::GetDefaultFrontendType(),
                    TRcDesc::GetAutoSyncBus(),
                    TRcDesc::GetTrigClasses(),
                    TRcDesc::GetTrigExternalRange(),
                    TRcDesc::GetControlIOs(),
                    TRcDesc::GetHasTrigVeto(),
                    TRcDesc::GetPxiRegisterPresent(),
                    {TRcDesc::GetNbrLogDevs(0), TRcDesc::GetNbrLogDevs(1), TRcDesc::GetNbrLogDevs(2),
                     TRcDesc::GetNbrLogDevs(3)},
                    {TRcDesc::GetLogDevType0(), TRcDesc::GetLogDevType1(), TRcDesc::GetLogDevType2(),
                     TRcDesc::GetLogDevType3()},
                    {TRcDesc::GetLogDevRegs0(), TRcDesc::GetLogDevRegs1(), TRcDesc::GetLogDevRegs2(),
                     TRcDesc::GetLogDevRegs3()},
                    {TRcDesc::GetLogDevProg(0), TRcDesc::GetLogDevProg(1), TRcDesc::GetLogDevProg(2),
                     TRcDesc::GetLogDevProg(3)},
                    TRcDesc::GetFpgaMemory(),
                    TRcDesc::GetHasFPGA1M(),
                    TRcDesc::GetLinkSpeed25(),
                    TRcDesc::GetHasFrqDet(),
                    TRcDesc::GetUseFEAutoDetect(),
                    TRcDesc::GetHasCalSignalInFe(),
                    TRcDesc::GetDualInput(),
                    TRcDesc::GetReducedTo(),
                    TRcDesc::GetCanFeedFPGA(),
                    TRcDesc::GetHasStartOnTrig(),
                    TRcDesc::GetCoupling()};
}

int32_t TestPartsDesc::GetNbrLogDevs(int32_t index) const
{
    return index >= 0 && index < 4 ? values.nbrLogDevs[static_cast<size_t>(index)] : 0;
}

MvFPGAProg TestPartsDesc::GetLogDevProg(int32_t index) const
{
    return index >= 0 && index < 4 ? values.logDevProg[static_cast<size_t>(index)] : 0;
}
