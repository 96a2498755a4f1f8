#include <gtest/gtest.h>

#include "TRcChanConf.h"
#include "TestRcBoardConf.h"
#include "UTlAttrList.h"

namespace {

TEST(TRcBoardConf, CalibrationFlagsAndTheirText)
{
    UTlAttrList list(1);
    TestRcBoardConf conf(list);
    EXPECT_FALSE(conf.GetIsValid());
    EXPECT_EQ("NoFlags", conf.CalFlagString());
    conf.AddCalFlag(MvCalGenOnDelay);
    conf.AddCalFlag(MvCalGenOnSampEff);
    EXPECT_EQ("GenOnDelay+GenOnSampEff", conf.CalFlagString());
    conf.RemoveCalFlag(MvCalGenOnDelay);
    conf.RemoveCalFlag(MvCalGenOnDelay);
    EXPECT_EQ("GenOnSampEff", conf.CalFlagString());
    conf.RemoveCalFlag(MvCalGenOnSampEff);
    conf.AddCalFlag(MvCalSync5);
    EXPECT_TRUE(conf.HasCalFlag(MvCalSync9)) << "any common bit";
    EXPECT_FALSE(conf.HasCalFlag(MvCalSync3));
    struct Case
    {
        uint32_t flags;
        const char* text;
    };
    const Case cases[] = {
        {0x3, "Sync3+Sync5"},
        {0xF, "Sync3+Sync5+SyncUnused1+UnknownFlag"},
        {0x8, "UnknownFlag"},
        {0x80000000, "UnknownFlag"},
        {0x4210000, "CalibrateTDC+UseOwnVCOSettings+GenOnDelay_High"},
    };
    for (const Case& c : cases) {
        TestRcBoardConf flagged(list);
        flagged.AddCalFlag(static_cast<MvCalControls>(c.flags));
        EXPECT_EQ(c.text, flagged.CalFlagString()) << c.flags;
    }
    conf.SetIsValid();
    EXPECT_TRUE(conf.GetIsValid());
}

TEST(TRcBoardConf, ChannelConfigurationText)
{
    TRcChanConf conf;
    conf.intChan = 1;
    conf.userChan = 2;
    conf.path = 3;
    conf.delayCase = -100;
    EXPECT_EQ("TRcChanConf for (intChan): 1, (userChan): 2, (path) :3, (delayCase) :-100 ->Not valid case.\n",
              conf.GetInfos());
    conf.nbrAdc = 2;
    conf.nbrTor = 1;
    conf.sampleRate = 2e9;
    conf.adcSampleRate = 1e9;
    for (int32_t adc = 0; adc < TRcChanConf::MaxAdcs; ++adc) {
        conf.adcPosOnBoard[adc] = adc;
        conf.adcPosInTrace[adc] = adc < 2 ? adc : -1;
        conf.adcTor[adc] = 10 + adc;
        for (int32_t index = 0; index < 4; ++index) {
            conf.adcTorData[adc][index] = adc * 4 + index;
        }
    }
    EXPECT_EQ(
        "TRcChanConf for (intChan): 1, (userChan): 2, (path) :3, (delayCase) :-100 ->\n"
        "    The module will run at (sampleRate): 2000[MS/s], with each adc at (adcSampleRate): 1000[MHz]\n"
        "    There is (nbrAdc): 2 for this config and (nbrTor): 1\n"
        "    adcPosOnBoard[0]: 0, adcPosOnBoard[1]: 1, adcPosOnBoard[2]: 2, adcPosOnBoard[3]: 3\n"
        "    adcPosInTrace[0]: 0, adcPosInTrace[1]: 1, adcPosInTrace[2]: -1, adcPosInTrace[3]: -1\n"
        "    adcTor[0]: 10 (0,1,2,3), adcTor[1]: 11(4,5,6,7), adcTor[2]: 12(8,9,10,11), "
        "adcTor[3]: 13(12,13,14,15)\n",
        conf.GetInfos());
}

} // namespace
