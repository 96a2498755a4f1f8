#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "DDrDesc.h"
#include "DDrDescTestImage.h"
#include "DDrModelList.h"
#include "DDrSimOptions.h"
#include "DDrStatus.h"
#include "MvStatusCodes.h"

namespace {

constexpr uint16_t Maker = DDrDesc::VendorIdMaker;

// A board descriptor stand-in that keeps the options it is given.
class OptionDesc : public DDrDesc
{
public:
    OptionDesc() : DDrDesc(MvIfaceStandardLoad, MvDevTypeDigitizer) {}
    bool IsOptionPresent(const MvModelOption& option) const override { return present.count(option.id) > 0; }
    void AddOption(const MvModelOption& option) override
    {
        added.push_back(option.id);
        present.insert(option.id);
    }

    std::set<uint32_t> present;
    std::vector<uint32_t> added;
};

TEST(DDrDesc, AllZeroImageIsValidAndSupported)
{
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
    const DDrDescTestImage image;
    desc.DecodeFromRaw(image.data());
    EXPECT_TRUE(desc.IsValid());
    EXPECT_TRUE(desc.IsSupported());
    EXPECT_TRUE(desc.IsCrcOk());
    EXPECT_TRUE(desc.IsDecoded());
    EXPECT_EQ(desc.GetIdentifier(), "");
    EXPECT_EQ(desc.GetSerial(), "CH0000000");
    EXPECT_EQ(desc.GetModelId(), DDrModelIdUnknown);
    EXPECT_EQ(desc.GetBoardType(), DDrDesc::BoardTypeNone);
}

TEST(DDrDesc, IdentityFromAHandWrittenImage)
{
    DDrDescTestImage image;
    image.Identity(Maker, 0, "KX858", 12, MvDevTypeDigitizer, 5)
        .Word(23, 0x0005FFFFu)
        .Word(87, 0x00110204u)
        .Text(98, "AB12")
        .Word(99, 0x00003433u)
        .Word(100, 54u << 16);
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
    desc.DecodeFromRaw(image.data());
    EXPECT_EQ(desc.GetIdentifier(), "KX858");
    EXPECT_EQ(desc.GetSerialBegin(), "AB1234");
    EXPECT_EQ(desc.GetSerial(), "AB12340012");
    EXPECT_EQ(desc.GetSerialEnd(), 12);
    EXPECT_EQ(desc.GetVendorID(), Maker);
    EXPECT_EQ(desc.GetDeviceType(), MvDevTypeDigitizer);
    EXPECT_EQ(desc.GetVersionCommonEEPROM(), 5);
    EXPECT_EQ(desc.GetVersionCPLD(), -1);
    EXPECT_EQ(desc.GetInterfaceType(), 5);
    EXPECT_EQ(desc.GetSupportedSinceDriverVer_Major(), 4);
    EXPECT_EQ(desc.GetSupportedSinceDriverVer_Minor(), 2);
    EXPECT_EQ(desc.GetSupportedSinceDriverVer_Release(), 17);
    // Before layout version 6 the model comes from the identifier.
    EXPECT_EQ(desc.GetModelId(), 53u);

    image.Word(22, MvDevTypeDigitizer | 6u << 16);
    desc.DecodeFromRaw(image.data());
    EXPECT_EQ(desc.GetModelId(), 54u);
}

TEST(DDrDesc, SerialTexts)
{
    struct Case
    {
        uint16_t comVersn;
        int32_t serial;
        const char* text;
    };
    const Case cases[] = {
        {4, 12, "CH0000012"},
        {5, 12, "XY0012"},
        {6, 123456, "XY123456"},
    };
    for (const Case& c : cases) {
        DDrDescTestImage image;
        image.Identity(Maker, 0, "KX858", c.serial, MvDevTypeDigitizer, c.comVersn).Text(98, "XY");
        DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
        desc.DecodeFromRaw(image.data());
        EXPECT_EQ(desc.GetSerial(), c.text) << c.comVersn;
    }
}

TEST(DDrDesc, ModelIdByNameBeforeLayoutVersionSix)
{
    struct Case
    {
        const char* ident;
        uint32_t modelId;
    };
    const Case cases[] = {{"R3659E", 87}, {"R3629E", 91}, {"NoSuchModel", 0}, {"kx858", 0}};
    for (const Case& c : cases) {
        DDrDescTestImage image;
        image.Identity(Maker, 0, c.ident, 1, MvDevTypeDigitizer, 5);
        DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
        desc.DecodeFromRaw(image.data());
        EXPECT_EQ(desc.GetModelId(), c.modelId) << c.ident;
    }
}

TEST(DDrDesc, ForeignIdentitiesAreInvalid)
{
    struct Case
    {
        uint16_t vendor;
        uint16_t device;
        bool valid;
    };
    const Case cases[] = {
        {Maker, 0, true},
        {DDrDesc::VendorIdSecond, DDrDesc::DeviceIdSecond, true},
        {0, DDrDesc::DeviceIdSecond, true},
        {0x10B5, 0, false},
        {Maker, 0x1234, false},
    };
    for (const Case& c : cases) {
        DDrDescTestImage image;
        image.Identity(c.vendor, c.device, "KX858", 7, MvDevTypeDigitizer, 6).Word(100, 53u << 16);
        DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
        desc.DecodeFromRaw(image.data());
        SCOPED_TRACE(c.vendor);
        EXPECT_EQ(desc.IsValid(), c.valid);
        EXPECT_EQ(desc.IsSupported(), c.valid);
        EXPECT_EQ(desc.GetIdentifier(), c.valid ? "KX858" : "<Invalid EEPROM>");
        EXPECT_EQ(desc.GetSerial(), c.valid ? "0007" : "<Invalid EEPROM>");
        EXPECT_EQ(desc.GetModelId(), c.valid ? 53u : 0u);
    }
}

TEST(DDrDesc, SupportedUpToThisDriverVersion)
{
    struct Case
    {
        uint32_t major;
        uint32_t minor;
        uint32_t release;
        bool supported;
    };
    const Case cases[] = {
        {4, 17, 6, false}, {4, 17, 5, true},  {4, 17, 0, true}, {4, 18, 0, false},
        {4, 16, 99, true}, {5, 99, 99, true}, {0, 0, 0, true},
    };
    for (const Case& c : cases) {
        DDrDescTestImage image;
        image.Identity(Maker, 0, "KX858", 1, MvDevTypeDigitizer, 6)
            .Word(87, c.major | c.minor << 8 | c.release << 16);
        DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
        desc.DecodeFromRaw(image.data());
        EXPECT_EQ(desc.IsSupported(), c.supported) << c.major << '.' << c.minor << '.' << c.release;
    }
}

TEST(DDrDesc, InterfaceCodeThreeIsReportedAsTwo)
{
    DDrDescTestImage image;
    image.Identity(Maker, 0, "KX858", 1, MvDevTypeDigitizer, 6).Word(23, 3u << 16);
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
    desc.DecodeFromRaw(image.data());
    EXPECT_EQ(desc.GetInterfaceType(), MvIfaceExtraLongLoad);
}

TEST(DDrDesc, EepromVersionText)
{
    DDrDescTestImage image;
    image.Identity(Maker, 0, "KX858", 1, MvDevTypeDigitizer, 6);
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
    desc.DecodeFromRaw(image.data());
    std::string text = "v";
    EXPECT_EQ(desc.GetEepromVersion(text), "vC06");
    EXPECT_EQ(desc.GetEepromInfos(text), "vC06");
}

// Every model of the table builds, codes and decodes back to its identity.
TEST(DDrDesc, BuiltModelsDecodeBackUnchanged)
{
    for (uint32_t id = 0; id < DDrModelList::NbrModels; ++id) {
        const DDrModel model = DDrModelList::GetModel(id);
        SCOPED_TRACE(model.name);
        DDrDesc built(model.iface, model.devType);
        built.BuildConfiguration("QR7", 4321, 7, model, nullptr, nullptr);
        EXPECT_TRUE(built.IsDecoded());
        EXPECT_EQ(built.GetSerial(), "QR74321");
        DDrDescTestImage::Words image{};
        built.CodeIntoRaw(image.data());

        DDrDesc decoded(model.iface, MvDevTypeNone);
        decoded.DecodeFromRaw(image.data());
        EXPECT_TRUE(decoded.IsValid());
        EXPECT_EQ(decoded.GetIdentifier(), model.name);
        EXPECT_EQ(decoded.GetSerial(), "QR74321");
        EXPECT_EQ(decoded.GetDeviceType(), model.devType);
        EXPECT_EQ(decoded.GetInterfaceType(), model.iface);
        EXPECT_EQ(decoded.GetVersionCPLD(), 7);
        EXPECT_EQ(decoded.GetVersionCommonEEPROM(), 6);
        EXPECT_EQ(decoded.GetModelId(), model.modelId);
        EXPECT_EQ(decoded.GetVendorID(),
                  model.altVendor == 1 ? DDrDesc::VendorIdSecond : DDrDesc::VendorIdMaker);
        EXPECT_EQ(decoded.GetDeviceID(), model.altVendor == 1 ? DDrDesc::DeviceIdSecond : 0);
    }
}

TEST(DDrDesc, IdentifierIsCutToTwelveCharacters)
{
    DDrModel model = DDrModelList::GetModel(53);
    model.name = "ABCDEFGHIJKLMNOP";
    DDrDesc built(model.iface, model.devType);
    built.BuildConfiguration("LONGSERIAL", 1, -1, model, nullptr, nullptr);
    EXPECT_EQ(built.GetSerialBegin(), "LONGSE");
    DDrDescTestImage::Words image{};
    built.CodeIntoRaw(image.data());
    EXPECT_EQ(image[20], 0);
    DDrDesc decoded(model.iface, MvDevTypeNone);
    decoded.DecodeFromRaw(image.data());
    EXPECT_EQ(decoded.GetIdentifier(), "ABCDEFGHIJKL");
    EXPECT_EQ(decoded.GetSerial(), "LONGSE0001");
}

TEST(DDrDesc, SerialNumberWordMovesWithTheExtraLongLoad)
{
    EXPECT_EQ(DDrDesc(MvIfaceStandardLoad, MvDevTypeDigitizer).GetSerialEndAddr(), 21);
    EXPECT_EQ(DDrDesc(MvIfaceExtraLongLoad, MvDevTypeDigitizer).GetSerialEndAddr(), 26);
}

TEST(DDrDesc, InterpretsOneWordOfTheImage)
{
    DDrDescTestImage image;
    image.Identity(Maker, 0, "KX85", 1, MvDevTypeDigitizer, 6).Word(87, 0x00110204u);
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeNone);
    desc.DecodeFromRaw(image.data());
    std::string text;
    EXPECT_EQ(desc.InterpretFromRaw(22, text), "Addr 0x0016: devType=0x00000001  comVersn=0x0006  ");
    text.clear();
    EXPECT_EQ(desc.InterpretFromRaw(17, text),
              "Addr 0x0011: ident[0]=0x4b  ident[1]=0x58  ident[2]=0x38  ident[3]=0x35  ");
    text.clear();
    EXPECT_EQ(desc.InterpretFromRaw(87, text), "Addr 0x0057: drvrMaj=0x04  drvrMin=0x02  drvrRel=0x11  ");
    text = "kept";
    EXPECT_EQ(desc.InterpretFromRaw(50, text), "kept");
}

TEST(DDrDesc, EepromInformationText)
{
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc.BuildConfiguration("AB", 12, 3, DDrModelList::GetModel(53), nullptr, nullptr);
    std::string text = "dropped";
    EXPECT_EQ(desc.GetDDrEepromInfos(text),
              "VendorID 0x4d56     DeviceID   0x0000  ModelId 0x35  Identifier = { KX858 }\n"
              "SerNo 'AB0012'  DeviceType 0x0001  Eeprom 'C06'  CPLD v3");
    desc.BuildConfiguration("AB", 12, -1, DDrModelList::GetModel(53), nullptr, nullptr);
    EXPECT_EQ(desc.GetDDrEepromInfos(text).find("CPLD"), std::string::npos);
}

TEST(DDrDesc, AddsTheRequestedOptionsTheModelOffers)
{
    DDrSimOptions requested;
    requested.DecodeSimulatedOptionsString("HoldOff SSR M32M_");
    OptionDesc desc;
    const DDrStatus status = desc.AddOptions(DDrModelList::GetModel(53), requested);
    EXPECT_EQ(status.GetCode(), MORVANE_WARN_SIMOPTION_STRING_UNKNOWN);
    EXPECT_EQ(desc.added, (std::vector<uint32_t>{23, 84}));

    requested.DecodeSimulatedOptionsString("HoldOff M32M_");
    OptionDesc all;
    EXPECT_EQ(all.AddOptions(DDrModelList::GetModel(53), requested).GetCode(), VI_SUCCESS);
    EXPECT_EQ(all.added, (std::vector<uint32_t>{23, 84}));
}

TEST(DDrDesc, EnabledOptionsText)
{
    OptionDesc desc;
    desc.present = {84, 23};
    std::string text;
    desc.GetEnabledOptions(53, text);
    EXPECT_EQ(text, "M32M_,HoldOff");
    text = "x";
    desc.GetEnabledOptions(0, text);
    EXPECT_EQ(text, "x,M32M_,HoldOff");
    text.clear();
    desc.present = {71};
    desc.GetEnabledOptions(53, text);
    EXPECT_EQ(text, "");
}

TEST(DDrDesc, MemoryOptionsAreCodesTwentyOneToFiftyOne)
{
    struct Case
    {
        uint32_t option;
        bool memory;
    };
    for (const Case c : {Case{20, false}, Case{21, true}, Case{51, true}, Case{52, false}}) {
        OptionDesc desc;
        desc.present = {c.option};
        EXPECT_EQ(desc.HasMemoryOption(), c.memory) << c.option;
    }
}

TEST(DDrDesc, VersionAndCompatibilityChecks)
{
    const DDrModel model = DDrModelList::GetModel(53);
    DDrDesc first(model.iface, model.devType);
    first.BuildConfiguration("A", 1, 0, model, nullptr, nullptr);
    DDrDesc second(model.iface, model.devType);
    second.BuildConfiguration("B", 2, 0, model, nullptr, nullptr);
    EXPECT_TRUE(first.IsSameVersion(second));
    EXPECT_TRUE(first.IsCompatible(second));

    DDrDescTestImage image;
    image.Identity(Maker, 0, "KX858", 1, MvDevTypeDigitizer, 5).Word(23, 5u << 16);
    DDrDesc older(MvIfaceStandardLoad, MvDevTypeNone);
    older.DecodeFromRaw(image.data());
    EXPECT_FALSE(first.IsSameVersion(older));
    EXPECT_TRUE(first.IsCompatible(older));

    DDrDesc other(MvIfaceStandardLoad, MvDevTypeNone);
    other.BuildConfiguration("C", 3, 0, DDrModelList::GetModel(88), nullptr, nullptr);
    EXPECT_FALSE(first.IsCompatible(other));
}

TEST(DDrDesc, LockAndClear)
{
    DDrDesc desc(MvIfaceStandardLoad, MvDevTypeDigitizer);
    desc.Lock();
    EXPECT_TRUE(desc.IsLocked());
    desc.Unlock();
    EXPECT_FALSE(desc.IsLocked());
    desc.BuildConfiguration("A", 9, 0, DDrModelList::GetModel(53), nullptr, nullptr);
    desc.ClearAll();
    EXPECT_FALSE(desc.IsDecoded());
    EXPECT_EQ(desc.GetSerialEnd(), 0);
    EXPECT_EQ(desc.GetDeviceType(), MvDevTypeNone);
}

} // namespace
