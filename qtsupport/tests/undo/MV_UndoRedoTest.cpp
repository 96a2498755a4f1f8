#include "MV_UndoRedo.h"

#include "MV_UndoRedoItem.h"

#include <QSignalSpy>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// An editor's item: it counts its own deletions, so that a test sees which
// items the history dropped.
class CountedItem : public MV_UndoRedoItem
{
public:
    CountedItem(int change, int state, int& deletions) : m_change(change), m_deletions(deletions)
    {
        SetState(state);
    }
    ~CountedItem() override { ++m_deletions; }
    QString TypeName() const override { return QStringLiteral("CountedItem"); }
    int Change() const { return m_change; }

private:
    int m_change;
    int& m_deletions;
};

// An editor whose document is one number: each change adds to it. It uses
// the history as editors do: undo reverts the change of UndoItem and
// replaces the item by an undone one, redo re-applies and replaces by an
// active one.
class AddingEditor
{
public:
    void Change(int amount)
    {
        value += amount;
        history.Add(new CountedItem(amount, MV_UndoRedoItem::Active, deletions));
    }

    bool Undo() { return Turn(history.UndoItem(), -1, MV_UndoRedoItem::Undone); }
    bool Redo() { return Turn(history.RedoItem(), +1, MV_UndoRedoItem::Active); }
    // An undo or redo whose replay could apply nothing (what it named is
    // gone): the editor removes the item instead of replacing it.
    bool Drop(bool undo)
    {
        MV_UndoRedoItem* const item = undo ? history.UndoItem() : history.RedoItem();
        return item != nullptr && history.Remove(static_cast<int>(history.Items().indexOf(item)));
    }

    int value = 0;
    int deletions = 0;
    MV_UndoRedo history;

private:
    bool Turn(MV_UndoRedoItem* item, int sign, int newState)
    {
        if (item == nullptr) {
            return false;
        }
        const int change = static_cast<CountedItem*>(item)->Change();
        value += sign * change;
        const auto index = static_cast<unsigned>(history.Items().indexOf(item));
        return history.Replace(index, new CountedItem(change, newState, deletions));
    }
};

} // namespace

TEST(MV_UndoRedoTest, ItemStartsActiveWithEmptyTexts)
{
    MV_UndoRedoItem item;
    EXPECT_EQ(item.State(), MV_UndoRedoItem::Active);
    EXPECT_TRUE(item.ChangeText().isEmpty());
    EXPECT_TRUE(item.RestoreText().isEmpty());
    EXPECT_EQ(item.TypeName(), QStringLiteral("MV_UndoRedoItem"));
    int deletions = 0;
    EXPECT_EQ(CountedItem(1, 0, deletions).TypeName(), QStringLiteral("CountedItem"));
}

TEST(MV_UndoRedoTest, EditorProtocolUndoesAndRedoesInOrder)
{
    AddingEditor editor;
    QSignalSpy states(&editor.history, &MV_UndoRedo::sig_statesChanged);
    EXPECT_FALSE(editor.history.CanUndo());
    EXPECT_FALSE(editor.history.CanRedo());
    editor.Change(1);
    editor.Change(10);
    editor.Change(100);
    EXPECT_EQ(states.count(), 3);
    EXPECT_EQ(states.first().first().value<MV_UndoRedo*>(), &editor.history);
    ASSERT_TRUE(editor.Undo());
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.value, 1);
    EXPECT_TRUE(editor.history.CanUndo());
    EXPECT_TRUE(editor.history.CanRedo());
    ASSERT_TRUE(editor.Undo());
    EXPECT_EQ(editor.value, 0);
    // The first item undone stays current; nothing is left to undo.
    EXPECT_EQ(editor.history.Current(), editor.history.Items().first());
    EXPECT_FALSE(editor.Undo());
    EXPECT_FALSE(editor.history.CanUndo());
    EXPECT_TRUE(editor.history.CanRedo());
    ASSERT_TRUE(editor.Redo());
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(editor.value, 11);
    ASSERT_TRUE(editor.Redo());
    EXPECT_EQ(editor.value, 111);
    EXPECT_FALSE(editor.Redo());
    EXPECT_FALSE(editor.history.CanRedo());
    EXPECT_EQ(editor.history.Items().size(), 3);
    EXPECT_EQ(editor.deletions, 6);
}

TEST(MV_UndoRedoTest, AChangeAfterUndosDropsTheRedoHistory)
{
    AddingEditor editor;
    editor.Change(1);
    editor.Change(2);
    editor.Change(3);
    editor.Undo();
    editor.Undo();
    const int replaced = editor.deletions;
    editor.Change(7);
    EXPECT_EQ(editor.deletions, replaced + 2);
    EXPECT_EQ(editor.history.Items().size(), 2);
    EXPECT_EQ(editor.history.RedoItem(), nullptr);
    EXPECT_EQ(editor.value, 8);
    EXPECT_TRUE(editor.Undo());
    EXPECT_EQ(editor.value, 1);
}

TEST(MV_UndoRedoTest, TheHundredAndFirstItemDropsTheOldest)
{
    AddingEditor editor;
    for (int change = 1; change <= 101; ++change) {
        editor.Change(change);
    }
    ASSERT_EQ(editor.history.Items().size(), editor.history.MaxItems());
    EXPECT_EQ(editor.history.MaxItems(), 100);
    EXPECT_EQ(editor.deletions, 1);
    EXPECT_EQ(static_cast<CountedItem*>(editor.history.Items().first())->Change(), 2);
}

TEST(MV_UndoRedoTest, OnlyItemUndoneOffersRedoOnly)
{
    int deletions = 0;
    MV_UndoRedo history;
    history.Add(new CountedItem(1, MV_UndoRedoItem::Undone, deletions));
    EXPECT_EQ(history.UndoItem(), nullptr);
    EXPECT_FALSE(history.CanUndo());
    EXPECT_TRUE(history.CanRedo());
}

// The queries leave the position UndoItem starts from as it was.
TEST(MV_UndoRedoTest, QueriesDoNotMoveTheCurrentItem)
{
    AddingEditor editor;
    for (int change = 1; change <= 4; ++change) {
        editor.Change(change);
    }
    editor.Undo();
    MV_UndoRedoItem* const current = editor.history.Current();
    for (int call = 0; call < 5; ++call) {
        EXPECT_TRUE(editor.history.CanUndo());
        EXPECT_TRUE(editor.history.CanRedo());
    }
    EXPECT_EQ(editor.history.Current(), current);
    EXPECT_EQ(editor.history.UndoItem(), current);
}

// A replacement the list cannot take answers false, emits nothing and
// deletes nothing: past the end, by null, or by the item already there.
TEST(MV_UndoRedoTest, RefusedReplacementsChangeNothing)
{
    AddingEditor editor;
    editor.Change(1);
    editor.Change(2);
    QSignalSpy states(&editor.history, &MV_UndoRedo::sig_statesChanged);
    MV_UndoRedoItem* const first = editor.history.Items().first();
    int deletions = 0;
    auto spare = std::make_unique<CountedItem>(5, MV_UndoRedoItem::Undone, deletions);
    EXPECT_FALSE(editor.history.Replace(2, spare.get()));
    EXPECT_FALSE(editor.history.Replace(0, nullptr));
    EXPECT_FALSE(editor.history.Replace(0, first));
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(editor.deletions, 0);
    EXPECT_EQ(editor.history.Items().first(), first);
    EXPECT_EQ(static_cast<CountedItem*>(first)->Change(), 1);
    editor.history.Add(nullptr);
    EXPECT_EQ(editor.history.Items().size(), 2);
    EXPECT_EQ(states.count(), 0);
}

// An item the history holds already, handed to it again at another place,
// would be kept twice and deleted twice: Replace refuses it and Add adds
// nothing, and every item is deleted once with the history.
TEST(MV_UndoRedoTest, AnItemItHoldsAlreadyIsRefusedElsewhere)
{
    int deletions = 0;
    auto history = std::make_unique<MV_UndoRedo>();
    for (int change = 1; change <= 3; ++change) {
        history->Add(new CountedItem(change, MV_UndoRedoItem::Active, deletions));
    }
    ASSERT_TRUE(history->Replace(2, new CountedItem(3, MV_UndoRedoItem::Undone, deletions)));
    const QList<MV_UndoRedoItem*> items = history->Items();
    QSignalSpy states(history.get(), &MV_UndoRedo::sig_statesChanged);
    EXPECT_FALSE(history->Replace(1, items[0]));
    EXPECT_FALSE(history->Replace(0, items[2]));
    history->Add(items[0]);
    // The undone last item would go as the redo history before it came back.
    history->Add(items[2]);
    EXPECT_EQ(history->Items(), items);
    EXPECT_EQ(history->Current(), items[1]);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(deletions, 1);
    history.reset();
    EXPECT_EQ(deletions, 4);
}

// The current item after a replacement, by the new and the old state.
TEST(MV_UndoRedoTest, ReplacementChoosesTheCurrentItemByBothStates)
{
    struct Case
    {
        unsigned index;
        int oldState;
        int newState;
        int expectedCurrent;
    };
    const std::vector<Case> cases = {
        {2, 0, 1, 1}, {0, 0, 1, 0}, {1, 1, 1, 2}, {3, 1, 1, 3}, {1, 1, 0, 1}, {1, 0, 0, 2}, {3, 0, 0, 0},
    };
    for (const Case& test : cases) {
        int deletions = 0;
        MV_UndoRedo history;
        for (int change = 0; change < 4; ++change) {
            history.Add(new CountedItem(change, MV_UndoRedoItem::Active, deletions));
        }
        history.Items().at(test.index)->SetState(test.oldState);
        ASSERT_TRUE(history.Replace(test.index, new CountedItem(9, test.newState, deletions)));
        EXPECT_EQ(history.Items().indexOf(history.Current()), test.expectedCurrent)
            << "index " << test.index << " old " << test.oldState << " new " << test.newState;
    }
}

TEST(MV_UndoRedoTest, RemovingTheCurrentItemMakesTheOneBeforeCurrent)
{
    AddingEditor editor;
    editor.Change(1);
    editor.Change(2);
    editor.Change(3);
    QSignalSpy states(&editor.history, &MV_UndoRedo::sig_statesChanged);
    EXPECT_FALSE(editor.history.Remove(3));
    EXPECT_FALSE(editor.history.Remove(-1));
    EXPECT_EQ(states.count(), 0);
    EXPECT_TRUE(editor.history.Remove(2));
    EXPECT_EQ(editor.history.Current(), editor.history.Items().at(1));
    EXPECT_EQ(states.count(), 1);
    EXPECT_TRUE(editor.history.Remove(1));
    EXPECT_EQ(editor.history.Current(), editor.history.Items().first());
    EXPECT_TRUE(editor.history.Remove(0));
    EXPECT_EQ(editor.history.Current(), nullptr);
    EXPECT_EQ(editor.deletions, 3);
}

TEST(MV_UndoRedoTest, ClearEmitsClearedOnlyAndDestructionAnnouncesItself)
{
    int deletions = 0;
    auto history = std::make_unique<MV_UndoRedo>();
    history->Add(new CountedItem(1, 0, deletions));
    history->Add(new CountedItem(2, 0, deletions));
    QSignalSpy states(history.get(), &MV_UndoRedo::sig_statesChanged);
    QSignalSpy cleared(history.get(), &MV_UndoRedo::sig_cleared);
    history->Clear();
    EXPECT_EQ(cleared.count(), 1);
    EXPECT_EQ(states.count(), 0);
    EXPECT_EQ(deletions, 2);
    EXPECT_EQ(history->Current(), nullptr);
    EXPECT_FALSE(history->CanUndo());
    history->Add(new CountedItem(3, 0, deletions));
    QSignalSpy destroyed(history.get(), &MV_UndoRedo::sig_destroyed);
    MV_UndoRedo* const address = history.get();
    history.reset();
    ASSERT_EQ(destroyed.count(), 1);
    EXPECT_EQ(destroyed.first().first().value<MV_UndoRedo*>(), address);
    EXPECT_EQ(deletions, 3);
}

// An item dropped by the undo or redo that could not replay it leaves the
// others in order: the next undo takes the newest change still in force,
// and a new change still drops everything left to redo.
TEST(MV_UndoRedoTest, AnItemDroppedOnReplayKeepsTheOthersInOrder)
{
    struct Case
    {
        int changes; // 1, 10, 100 ... added in turn
        int undosBefore;
        bool dropByUndo;
        int valueAfterOneUndo;
        int valueAfterAllUndos;
    };
    const std::vector<Case> cases = {
        {3, 0, true, 101, 100}, {4, 2, false, 1, 0}, {3, 1, true, 10, 10},
        {2, 2, false, 0, 0},    {1, 0, true, 1, 1},
    };
    for (const Case& test : cases) {
        const std::string name = std::to_string(test.changes) + " changes, " +
                                 std::to_string(test.undosBefore) + " undos, dropped by " +
                                 (test.dropByUndo ? "undo" : "redo");
        AddingEditor editor;
        for (int change = 0, amount = 1; change < test.changes; ++change, amount *= 10) {
            editor.Change(amount);
        }
        for (int undo = 0; undo < test.undosBefore; ++undo) {
            ASSERT_TRUE(editor.Undo()) << name;
        }
        ASSERT_TRUE(editor.Drop(test.dropByUndo)) << name;
        editor.Undo();
        EXPECT_EQ(editor.value, test.valueAfterOneUndo) << name;
        while (editor.Undo()) {
        }
        EXPECT_EQ(editor.value, test.valueAfterAllUndos) << name;
        editor.Change(5000);
        EXPECT_FALSE(editor.history.CanRedo()) << name;
        EXPECT_EQ(editor.history.RedoItem(), nullptr) << name;
        ASSERT_TRUE(editor.Undo()) << name;
        EXPECT_EQ(editor.value, test.valueAfterAllUndos) << name;
    }
}
