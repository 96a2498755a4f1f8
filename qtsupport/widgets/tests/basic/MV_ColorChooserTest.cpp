#include "MV_ColorChooser.h"

#include "ModalAnswer.h"

#include <QColorDialog>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Picks a colour in the colour dialog that the next click opens.
void AnswerColor(const QColor& color)
{
    ModalAnswer::Next([color](QWidget* modal) {
        auto* dialog = qobject_cast<QColorDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        dialog->setCurrentColor(color);
        dialog->accept();
    });
}

} // namespace

TEST(MV_ColorChooserTest, ColoursByIndex)
{
    EXPECT_EQ(MV_ColorChooser().Color(), QColor(Qt::white));
    EXPECT_FALSE(MV_ColorChooser(-1).Color().isValid());
    EXPECT_EQ(MV_ColorChooser(17).Color(), QColor(Qt::red));
    EXPECT_EQ(MV_ColorChooser(16).Color(), QColor(Qt::black));
    EXPECT_EQ(MV_ColorChooser(9).Color(), QColor(Qt::darkGreen));
    MV_ColorChooser chooser;
    chooser.setProperty("_color", QColor(Qt::cyan));
    EXPECT_EQ(chooser.property("_color").value<QColor>(), QColor(Qt::cyan));
    EXPECT_EQ(chooser.palette().color(QPalette::Disabled, QPalette::Window), QColor(Qt::cyan));
}

// A click opens the colour dialog; a new colour is shown and announced,
// the same colour again changes nothing.
TEST(MV_ColorChooserTest, ClickChoosesAColour)
{
    MV_ColorChooser chooser;
    QSignalSpy changes(&chooser, &MV_ColorChooser::sig_colorChanged);
    AnswerColor(Qt::blue);
    QTest::mouseClick(&chooser, Qt::LeftButton);
    ASSERT_EQ(changes.size(), 1);
    EXPECT_EQ(changes.first().first().value<QColor>(), QColor(Qt::blue));
    EXPECT_EQ(chooser.Color(), QColor(Qt::blue));

    AnswerColor(Qt::blue);
    QTest::mouseClick(&chooser, Qt::RightButton);
    EXPECT_EQ(changes.size(), 1);

    ModalAnswer::Next([](QWidget* modal) { qobject_cast<QDialog*>(modal)->reject(); });
    QTest::mouseClick(&chooser, Qt::LeftButton);
    EXPECT_EQ(changes.size(), 1);
    EXPECT_EQ(chooser.Color(), QColor(Qt::blue));
}

TEST(MV_ColorChooserTest, PointingHandWhileThePointerIsOver)
{
    MV_ColorChooser chooser;
    QEvent enter(QEvent::Enter);
    QCoreApplication::sendEvent(&chooser, &enter);
    EXPECT_EQ(chooser.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QCoreApplication::sendEvent(&chooser, &leave);
    EXPECT_EQ(chooser.cursor().shape(), Qt::ArrowCursor);
}

// The colour dialog is no child of the chooser: a chooser deleted while the
// dialog runs (with its form, from the dialog's event loop) is neither
// coloured nor announces the colour chosen afterwards.
TEST(MV_ColorChooserTest, AChooserDeletedWhileItsDialogRunsTakesNoColour)
{
    for (const bool later : {false, true}) {
        SCOPED_TRACE(later ? "deleted later" : "deleted");
        auto* chooser = new MV_ColorChooser(2);
        chooser->resize(40, 20);
        chooser->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(chooser));
        const QPointer<MV_ColorChooser> guard(chooser);
        int announced = 0;
        QObject::connect(chooser, &MV_ColorChooser::sig_colorChanged, [&announced] { ++announced; });
        ModalAnswer::Next([chooser, later](QWidget* modal) {
            ASSERT_NE(qobject_cast<QColorDialog*>(modal), nullptr);
            if (later) {
                // Deleted by the dialog's loop before the next answer.
                chooser->deleteLater();
            } else {
                delete chooser;
            }
            AnswerColor(Qt::red);
        });
        // The press alone: no release reaches a chooser gone.
        QTest::mousePress(chooser, Qt::LeftButton);
        EXPECT_TRUE(guard.isNull());
        EXPECT_EQ(announced, 0);
        delete guard.data();
    }
}
