#include "MV_IntLineEdit.h"

#include "FailingAllocations.h"
#include "ModalAnswer.h"
#include "OwnAllocationFailing.h"
#include "QtPrinters.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <QToolTip>
#include <QWheelEvent>

#include <gtest/gtest.h>

#include <functional>
#include <string>

// A shown field '123 V' over [0, 100000], small steps of 1, big ones by
// the 1-2-5 progression.
class MV_LineEditMouseTest : public testing::Test
{
protected:
    void SetUp() override
    {
        field.Validator()->setRange(0, 100000);
        field.Validator()->SetUnit(QStringLiteral("V"));
        field.setValue(123, false);
        field.resize(200, 30);
        field.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&field));
    }

    QPoint PositionOf(int character)
    {
        const int cursor = field.cursorPosition();
        field.setCursorPosition(character);
        const QPoint position = field.inputMethodQuery(Qt::ImCursorRectangle).toRect().center();
        field.setCursorPosition(cursor);
        return position;
    }

    void Mouse(QEvent::Type type, const QPoint& position, Qt::MouseButtons buttons)
    {
        QMouseEvent event(type, position, field.mapToGlobal(position), Qt::LeftButton, buttons,
                          Qt::NoModifier);
        QCoreApplication::sendEvent(&field, &event);
    }

    // Positions are taken first: finding one moves the cursor.
    void Drag(int from, int to)
    {
        const QPoint start = PositionOf(from);
        const QPoint end = PositionOf(to);
        Mouse(QEvent::MouseButtonPress, start, Qt::LeftButton);
        Mouse(QEvent::MouseMove, end, Qt::LeftButton);
        Mouse(QEvent::MouseButtonRelease, end, Qt::NoButton);
    }

    void Wheel(int x, const QPoint& angle)
    {
        const QPoint position(x, field.height() / 2);
        QWheelEvent event(position, field.mapToGlobal(position), QPoint(), angle, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(&field, &event);
    }

    MV_IntLineEdit field;
};

TEST_F(MV_LineEditMouseTest, SelectionStaysOnTheNumber)
{
    Drag(1, 3);
    EXPECT_EQ(field.selectedText(), QStringLiteral("23"));
    Drag(1, 5);
    EXPECT_EQ(field.selectedText(), QStringLiteral("23"));
    Drag(5, 1);
    EXPECT_EQ(field.selectedText(), QStringLiteral("23"));
    const QPoint unit = PositionOf(5);
    Mouse(QEvent::MouseButtonPress, unit, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, unit, Qt::NoButton);
    EXPECT_EQ(field.cursorPosition(), 3);
    EXPECT_FALSE(field.hasSelectedText());
}

// The left half steps big, the right half small; the pointer shows which.
TEST_F(MV_LineEditMouseTest, WheelHalvesAndCursors)
{
    QSignalSpy values(&field, &MV_IntLineEdit::sig_newValue);
    const int left = field.width() / 4;
    const int right = field.width() * 3 / 4;
    Wheel(right, QPoint(0, 120));
    EXPECT_EQ(field.Value(), 124);
    Wheel(right, QPoint(0, -120));
    EXPECT_EQ(field.Value(), 123);
    Wheel(left, QPoint(0, 120));
    EXPECT_EQ(field.Value(), 200);
    Wheel(left, QPoint(-120, 0));
    EXPECT_EQ(field.Value(), 100);
    // Scroll phases carry no delta and step nothing.
    Wheel(left, QPoint());
    EXPECT_EQ(field.Value(), 100);
    EXPECT_EQ(values.size(), 4);

    Mouse(QEvent::MouseMove, QPoint(right, 5), Qt::NoButton);
    EXPECT_EQ(field.cursor().pixmap().cacheKey(), field.SmallStepCursor().pixmap().cacheKey());
    Mouse(QEvent::MouseMove, QPoint(left, 5), Qt::NoButton);
    EXPECT_EQ(field.cursor().pixmap().cacheKey(), field.BigStepCursor().pixmap().cacheKey());
    EXPECT_NE(field.SmallStepCursor().pixmap().cacheKey(), field.BigStepCursor().pixmap().cacheKey());
    EXPECT_EQ(field.SmallStepCursor().hotSpot(), QPoint(16, 16));
}

TEST_F(MV_LineEditMouseTest, ToolTipsOnlyWhenEnabled)
{
    field.Validator()->SetRanges({MV_IntRange(0, 10, 1)});
    field.setValue(5, false);
    EXPECT_EQ(field.ToolTipText(), QStringLiteral("Value: 5\nRange: 0 V, 10 V\nStep: 1 V"));
    field.Validator()->SetRanges({MV_IntRange(0, 10, 1), MV_IntRange(20, 30, 2)});
    field.setValue(25, false);
    EXPECT_EQ(field.ToolTipText(),
              QStringLiteral("Value: 25\nRange: 0 V, 30 V\nCurrent: 20 V, 30 V\nStep: 2 V"));

    const QPoint position(5, 5);
    QHelpEvent help(QEvent::ToolTip, position, field.mapToGlobal(position));
    QCoreApplication::sendEvent(&field, &help);
    EXPECT_FALSE(QToolTip::isVisible());
    field.toolTipEnabled = true;
    QCoreApplication::sendEvent(&field, &help);
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), field.ToolTipText());
    QToolTip::hideText();
}

TEST_F(MV_LineEditMouseTest, ContextMenuOffersProperties)
{
    QSignalSpy shows(&field, &MV_IntLineEdit::sig_showProperties);
    QStringList entries;
    const auto answer = [&entries](bool choose) {
        return [&entries, choose](QWidget* popup) {
            auto* menu = qobject_cast<QMenu*>(popup);
            ASSERT_NE(menu, nullptr);
            entries.clear();
            QAction* properties = nullptr;
            for (QAction* action : menu->actions()) {
                entries.append(action->text());
                properties = action->text() == QStringLiteral("Properties...") ? action : properties;
            }
            if (choose && properties != nullptr) {
                properties->trigger();
            }
            menu->close();
        };
    };
    const QPoint position(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, field.mapToGlobal(position));

    ModalAnswer::Next(answer(false));
    QCoreApplication::sendEvent(&field, &event);
    EXPECT_FALSE(entries.contains(QStringLiteral("Properties...")));
    EXPECT_FALSE(entries.isEmpty());

    field.propertiesEnabled = true;
    ModalAnswer::Next(answer(true));
    QCoreApplication::sendEvent(&field, &event);
    EXPECT_EQ(entries.last(), QStringLiteral("Properties..."));
    ASSERT_EQ(shows.size(), 1);
    EXPECT_EQ(shows.first().first().value<MV_IntLineEdit*>(), &field);
}

// A field that opens its own menu, not through Qt's dispatch, under which
// the field's allocations would count as Qt's.
class MenuField : public MV_IntLineEdit
{
public:
    using MV_IntLineEdit::contextMenuEvent;
};

// The menu opens from the event loop, where an exception let out ends the
// program: one whose making runs out of memory, at any of the field's own
// allocations, lets none out and leaves no menu behind, and the next opens
// with its properties entry.
TEST(MV_LineEditMenuTest, AMenuThatRunsOutOfMemoryLetsNoExceptionOutAndTheNextOpens)
{
    MenuField field;
    field.propertiesEnabled = true;
    const QPoint position(5, 5);
    QContextMenuEvent event(QContextMenuEvent::Mouse, position, field.mapToGlobal(position));
    // Closes each menu that runs, keeping its entries; a menu whose making
    // failed runs no event loop, so nothing waits for it.
    QStringList entries;
    int shown = 0;
    QTimer closer;
    closer.setInterval(0);
    QObject::connect(&closer, &QTimer::timeout, [&entries, &shown] {
        if (QWidget* popup = QApplication::activePopupWidget(); popup != nullptr && popup->isVisible()) {
            entries.clear();
            for (const QAction* action : popup->actions()) {
                entries.append(action->text());
            }
            ++shown;
            popup->close();
        }
    });
    closer.start();
    for (long number = 1;; ++number) {
        SCOPED_TRACE("allocation " + std::to_string(number));
        const OwnAllocationFailure failure =
            WithOwnAllocationFailing(number, [&] { field.contextMenuEvent(&event); });
        EXPECT_FALSE(failure.thrown);
        EXPECT_TRUE(field.findChildren<QMenu*>().isEmpty());
        if (!failure.reached) {
            break;
        }
    }
    shown = 0;
    field.contextMenuEvent(&event);
    EXPECT_EQ(shown, 1);
    ASSERT_FALSE(entries.isEmpty());
    EXPECT_EQ(entries.last(), QStringLiteral("Properties..."));
}

// The menu is the field's child: a field that goes while its menu runs (a
// listener of the properties entry, or its owner rebuilding its editors
// from the menu's event loop) takes the menu with it, and the menu must
// not be deleted a second time when it returns.
TEST(MV_LineEditMenuTest, AFieldDeletedWhileItsMenuRunsTakesTheMenuOnce)
{
    struct Case
    {
        const char* what;
        // The properties entry is chosen when it has a listener.
        std::function<void(MV_IntLineEdit*)> onShowProperties;
        std::function<void(MV_IntLineEdit*)> whileOpen;
    };
    const Case cases[] = {
        {"deleted by the properties' listener", [](MV_IntLineEdit* field) { delete field; }, {}},
        {"deleted later from the menu's loop", {}, [](MV_IntLineEdit* field) { field->deleteLater(); }},
        {"deleted from the menu's loop", {}, [](MV_IntLineEdit* field) { delete field; }},
    };
    for (const Case& entry : cases) {
        SCOPED_TRACE(entry.what);
        auto* field = new MV_IntLineEdit;
        field->propertiesEnabled = true;
        field->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(field));
        const QPointer<MV_IntLineEdit> guard(field);
        if (entry.onShowProperties) {
            QObject::connect(field, &MV_IntLineEdit::sig_showProperties,
                             [field, &entry] { entry.onShowProperties(field); });
        }
        ModalAnswer::Next([field, &entry](QWidget* popup) {
            const QPointer<QMenu> menu = qobject_cast<QMenu*>(popup);
            ASSERT_FALSE(menu.isNull());
            if (entry.whileOpen) {
                // The menu stays open: the field's deletion ends it.
                entry.whileOpen(field);
                return;
            }
            for (QAction* action : menu->actions()) {
                if (entry.onShowProperties && action->text() == QStringLiteral("Properties...")) {
                    action->trigger();
                    break;
                }
            }
            if (!menu.isNull()) {
                menu->close();
            }
        });
        const QPoint position(5, 5);
        QContextMenuEvent event(QContextMenuEvent::Mouse, position, field->mapToGlobal(position));
        QCoreApplication::sendEvent(field, &event);
        EXPECT_TRUE(QTest::qWaitFor([&guard] { return guard.isNull(); }, 1000));
        delete guard.data();
    }
}
