#include <gtest/gtest.h>

#include "DDrDescManager.h"
#include "DDrDescPCI.h"
#include "DDrDescPCIe.h"
#include "DDrDescTestImage.h"
#include "DDrDescVME2.h"
#include "DDrModelList.h"

namespace {

using Words = DDrDescTestImage::Words;

// Test-only descriptor classes that tell which kind the factory chose.
template <int32_t Kind> class KindDesc : public DDrDescPCI
{
public:
    KindDesc(MvIface iface, MvDevType devType) : DDrDescPCI(iface, devType) {}
    BoardType GetBoardType() const override { return static_cast<BoardType>(100 + Kind); }
};

template <int32_t Kind> std::unique_ptr<DDrDesc> MakeKind(MvIface iface, MvDevType devType)
{
    return std::make_unique<KindDesc<Kind>>(iface, devType);
}

std::unique_ptr<DDrDesc> MakePcie(MvIface iface, MvDevType devType)
{
    return std::make_unique<DDrDescPCIe>(iface, devType);
}

std::unique_ptr<DDrDesc> MakeVme2(MvIface iface, MvDevType devType)
{
    return std::make_unique<DDrDescVME2>(iface, devType);
}

class DDrDescManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        Register(0, &MakePcie);
        Register(1, &MakeVme2);
        Register(3, &MakeKind<3>);
        Register(6, &MakeKind<6>);
        Register(7, nullptr);
    }
    void TearDown() override
    {
        for (const auto& [kind, maker] : previous) {
            DDrDescManager::RegisterKind(kind, maker);
        }
    }
    void Register(int32_t kind, DDrDescManager::Maker maker)
    {
        previous.emplace_back(kind, DDrDescManager::RegisterKind(kind, maker));
    }

    static Words CodedFor(uint32_t modelId)
    {
        const auto desc =
            DDrDescManager::new_DDrDesc("MG", 5, 0, DDrModelList::GetModel(modelId), nullptr, nullptr);
        Words image{};
        desc->CodeIntoRaw(image.data());
        return image;
    }

    std::vector<std::pair<int32_t, DDrDescManager::Maker>> previous;
};

TEST_F(DDrDescManagerTest, ModelsGetTheClassOfTheirDescriptorKind)
{
    struct Case
    {
        uint32_t modelId;
        int32_t boardType;
    };
    const Case cases[] = {
        {53, 106}, // KX858, kind 6
        {25, 103}, // KX823, kind 3
        {78, 0},   // FRT1066, kind 7 without a class: the plain descriptor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.modelId);
        const auto built =
            DDrDescManager::new_DDrDesc("MG", 5, 0, DDrModelList::GetModel(c.modelId), nullptr, nullptr);
        EXPECT_EQ(built->GetBoardType(), c.boardType);
        EXPECT_TRUE(built->IsDecoded());
        const auto decoded = DDrDescManager::new_DDrDesc(CodedFor(c.modelId).data());
        EXPECT_EQ(decoded->GetBoardType(), c.boardType);
        EXPECT_EQ(decoded->GetModelId(), c.modelId);
        EXPECT_EQ(decoded->GetSerial(), "MG0005");
    }
}

TEST_F(DDrDescManagerTest, CrcLayoutsComeBackWithTheirCrc)
{
    const auto pcie = DDrDescManager::new_DDrDesc(CodedFor(87).data());
    ASSERT_NE(dynamic_cast<DDrDescPCIe*>(pcie.get()), nullptr);
    EXPECT_TRUE(pcie->IsCrcOk());
    EXPECT_EQ(pcie->GetIdentifier(), "R3659E663");

    Words damaged = CodedFor(84);
    damaged[60] ^= 1;
    const auto vme = DDrDescManager::new_DDrDesc(damaged.data());
    ASSERT_NE(dynamic_cast<DDrDescVME2*>(vme.get()), nullptr);
    EXPECT_FALSE(vme->IsCrcOk());
    EXPECT_EQ(vme->GetIdentifier(), "R3650E663");
}

TEST_F(DDrDescManagerTest, ForeignVendorGivesAnInvalidPlainDescriptor)
{
    DDrDescTestImage image;
    image.Identity(0x10B5, 0, "KX858", 1, MvDevTypeDigitizer, 6).Word(100, 53u << 16);
    const auto desc = DDrDescManager::new_DDrDesc(image.data());
    EXPECT_EQ(desc->GetBoardType(), DDrDesc::BoardTypeNone);
    EXPECT_EQ(dynamic_cast<DDrDescPCI*>(desc.get()), nullptr);
    EXPECT_FALSE(desc->IsValid());
    EXPECT_EQ(desc->GetIdentifier(), "<Invalid EEPROM>");
}

TEST_F(DDrDescManagerTest, InterfaceIsDeducedFromTheBridgeWord)
{
    DDrDescTestImage image;
    EXPECT_EQ(DDrDescManager::DeducedIFace(image.data()), MvIfaceStandardLoad);
    image.Word(11, 0x4A0001C3u);
    EXPECT_EQ(DDrDescManager::DeducedIFace(image.data()), MvIfaceExtraLongLoad);
    image.Word(11, 0x480001C3u);
    EXPECT_EQ(DDrDescManager::DeducedIFace(image.data()), MvIfaceStandardLoad);
}

TEST_F(DDrDescManagerTest, RegisteringReturnsTheClassItReplaces)
{
    EXPECT_EQ(DDrDescManager::RegisterKind(6, &MakeKind<3>), &MakeKind<6>);
    EXPECT_EQ(DDrDescManager::RegisterKind(6, nullptr), &MakeKind<3>);
    EXPECT_EQ(DDrDescManager::RegisterKind(6, nullptr), nullptr);
    const auto plain = DDrDescManager::new_DDrDesc("MG", 5, 0, DDrModelList::GetModel(53), nullptr, nullptr);
    EXPECT_EQ(plain->GetBoardType(), DDrDesc::BoardTypeNone);
}

} // namespace
