#include "MVP_ListMessageBox.h"

#include "QtPrinters.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

TEST(MVP_ListMessageBoxTest, FormFromItsOwnFile)
{
    MVP_ListMessageBox box(QStringLiteral("line 1\nline 2"), QStringLiteral("About <b>Setup 1</b>"), true);
    EXPECT_EQ(box.objectName(), QStringLiteral("MVP_ListMessageBoxBase"));
    EXPECT_EQ(box.windowTitle(), QStringLiteral("Informations . . ."));
    EXPECT_EQ(box.size(), QSize(708, 446));
    EXPECT_TRUE(box.isSizeGripEnabled());
    EXPECT_EQ(box.m_ok->maximumWidth(), 70);
    EXPECT_EQ(box.m_close->text(), QStringLiteral("&Close"));
    EXPECT_EQ(box.Info(), QStringLiteral("About <b>Setup 1</b>"));
    EXPECT_EQ(box.Text(), QStringLiteral("line 1\nline 2"));
    EXPECT_TRUE(box.RefusedCharacters().isEmpty());
    MVP_ListMessageBox named(QString(), QString(), false, nullptr, "Comments", true);
    EXPECT_EQ(named.objectName(), QStringLiteral("Comments"));
    EXPECT_TRUE(named.isModal());
}

// The editor holds the text as given, also text that looks like markup.
TEST(MVP_ListMessageBoxTest, TextStaysPlain)
{
    MVP_ListMessageBox box(QStringLiteral("<b>not bold</b>"), QString(), true);
    EXPECT_EQ(box.Text(), QStringLiteral("<b>not bold</b>"));
    box.SetText(QStringLiteral("<i>x</i>\n&amp;"));
    EXPECT_EQ(box.Text(), QStringLiteral("<i>x</i>\n&amp;"));
}

TEST(MVP_ListMessageBoxTest, ReadOnlyBoxShowsCloseOnlyWhichAccepts)
{
    MVP_ListMessageBox box(QStringLiteral("report"), QStringLiteral("info"), true);
    box.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
    EXPECT_TRUE(box.m_close->isVisible());
    EXPECT_FALSE(box.m_ok->isVisible());
    EXPECT_FALSE(box.m_cancel->isVisible());
    EXPECT_TRUE(box.m_text->isReadOnly());
    QSignalSpy accepted(&box, &QDialog::accepted);
    QTest::mouseClick(box.m_close, Qt::LeftButton);
    EXPECT_EQ(accepted.count(), 1);
    EXPECT_EQ(box.result(), QDialog::Accepted);
}

TEST(MVP_ListMessageBoxTest, EditableBoxOkAcceptsCancelRejects)
{
    struct Case
    {
        bool ok;
        QDialog::DialogCode result;
    };
    for (const Case test : {Case{true, QDialog::Accepted}, Case{false, QDialog::Rejected}}) {
        MVP_ListMessageBox box(QString(), QStringLiteral("Enter comments here"), false);
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        EXPECT_FALSE(box.m_close->isVisible());
        EXPECT_TRUE(box.m_ok->isVisible());
        EXPECT_FALSE(box.m_text->isReadOnly());
        QTest::mouseClick(test.ok ? box.m_ok : box.m_cancel, Qt::LeftButton);
        EXPECT_EQ(box.result(), test.result);
        box.ShowCloseButton(true);
        EXPECT_FALSE(box.m_close->isHidden());
    }
}

TEST(MVP_ListMessageBoxTest, RefusedCharactersAreNotTyped)
{
    struct Case
    {
        const char* refused;
        const char* typed;
        const char* text;
    };
    const Case cases[] = {
        {"<>", "a<b>c", "abc"},
        {"", "a<b>", "a<b>"},
        {"X", "xX", "x"},
    };
    for (const Case& test : cases) {
        MVP_ListMessageBox box(QString(), QString(), false);
        box.SetRefusedCharacters(QString::fromLatin1(test.refused));
        box.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&box));
        QTest::keyClicks(box.m_text, QString::fromLatin1(test.typed));
        EXPECT_EQ(box.Text(), QString::fromLatin1(test.text)) << test.refused;
        box.SetReadOnly(true);
        EXPECT_TRUE(box.m_text->isReadOnly());
    }
}
