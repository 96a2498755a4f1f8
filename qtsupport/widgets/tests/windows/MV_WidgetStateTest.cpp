#include "MV_PropertyFile.h"
#include "MV_WidgetGeometry.h"

#include "FileSizeLimit.h"
#include "QtPrinters.h"
#include "SharedFolderLinks.h"
#include "TestFolder.h"
#include "UnprivilegedFileAccess.h"
#include "Z_ErrorException.h"
#include "Z_Property.h"

#include <QFile>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

namespace {

int IntegerAt(const Z_Property& tree, const char* path)
{
    return tree.ValueAsInteger(-999, path, -1);
}

std::string ChildNames(const Z_Property& meta)
{
    std::string names;
    for (const Z_Property* child = meta.Children(); child != nullptr; child = child->Next()) {
        names += (names.empty() ? "" : " ") + std::string(child->Name().Data());
    }
    return names;
}

QByteArray Contents(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void WriteContents(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// The folders where a writable file cannot be replaced: one where no new
// file can be made, and a sticky one that lets no one but a file's owner
// put another file in its place.
struct UnreplaceableCase
{
    const char* name;
    mode_t folderMode;
};
constexpr UnreplaceableCase UnreplaceableCases[] = {{"folder without writes", 0555},
                                                    {"sticky folder", 01777}};

// A writable "shared/state.MvConfig" holding "[old=1]" in the folder, its
// folder given the mode.
void MakeUnreplaceable(const TestFolder& folder, mode_t folderMode)
{
    ASSERT_EQ(::chmod(QFile::encodeName(folder.Path()).constData(), 0755), 0);
    const QString shared = folder.PathOf(QStringLiteral("shared"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("shared")));
    const QString path = shared + QStringLiteral("/state.MvConfig");
    WriteContents(path, "[old=1]\n");
    ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), 0666), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), folderMode), 0);
}

} // namespace

TEST(MV_WidgetStateTest, SavesShowGeometryAndMaximizedInOrder)
{
    QWidget window;
    window.setObjectName(QStringLiteral("SettingsEditor"));
    window.setGeometry(30, 40, 300, 200);
    Z_Property tree(Z_String("Windows"));
    EXPECT_FALSE(MV_SaveWidgetGeometry(nullptr, tree));
    ASSERT_TRUE(MV_SaveWidgetGeometry(&window, tree));
    const Z_Property* state = tree.MetaProperty("SettingsEditor", 1);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(ChildNames(*state), "Show Geometry IsMaximized");
    EXPECT_EQ(ChildNames(*state->MetaProperty("Geometry", 1)), "Left Top Width Height");
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.Show"), 0);
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.Geometry.Left"), 30);
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.Geometry.Top"), 40);
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.Geometry.Width"), 300);
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.Geometry.Height"), 200);
    EXPECT_EQ(IntegerAt(tree, "SettingsEditor.IsMaximized"), 0);
}

// A maximized window lies a few pixels off the screen; it is kept no
// further out than -4 (a window not yet shown keeps the place it was
// given, where a platform would move it).
TEST(MV_WidgetStateTest, MaximizedWindowOffTheScreenIsSavedAtMinusFour)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Main"));
    window.resize(1296, 1040);
    window.move(-8, -8);
    window.setWindowState(Qt::WindowMaximized);
    ASSERT_EQ(window.pos(), QPoint(-8, -8));
    Z_Property tree(Z_String("Windows"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(&window, tree));
    EXPECT_EQ(IntegerAt(tree, "Main.Geometry.Left"), -4);
    EXPECT_EQ(IntegerAt(tree, "Main.Geometry.Top"), -4);
    EXPECT_EQ(IntegerAt(tree, "Main.Geometry.Width"), 1296);
    EXPECT_EQ(IntegerAt(tree, "Main.IsMaximized"), 1);

    window.setWindowState(Qt::WindowNoState);
    window.move(-8, -8);
    Z_Property plain(Z_String("Windows"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(&window, plain));
    EXPECT_EQ(IntegerAt(plain, "Main.Geometry.Left"), -8);
    EXPECT_EQ(IntegerAt(plain, "Main.IsMaximized"), 0);
}

// A widget named "Counter" in the sub-window frame of a shown MDI area.
struct MdiCounter
{
    MdiCounter()
    {
        area.resize(800, 600);
        child->setObjectName(QStringLiteral("Counter"));
        frame = area.addSubWindow(child);
        area.show();
    }

    QMdiArea area;
    QWidget* child = new QWidget;
    QMdiSubWindow* frame = nullptr;
};

// Inside an MDI area the sub-window's frame holds the position; restoring
// shows a hidden frame and moves it.
TEST(MV_WidgetStateTest, MdiChildKeepsThePositionOfItsFrame)
{
    MdiCounter mdi;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
    QWidget* child = mdi.child;
    QMdiSubWindow* frame = mdi.frame;
    frame->move(50, 60);
    child->resize(200, 100);
    Z_Property tree(Z_String("Windows"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(child, tree));
    EXPECT_EQ(IntegerAt(tree, "Counter.Geometry.Left"), 50);
    EXPECT_EQ(IntegerAt(tree, "Counter.Geometry.Top"), 60);
    frame->hide();
    frame->move(0, 0);
    child->resize(120, 80);
    ASSERT_TRUE(MV_RestoreWidgetGeometry(child, tree));
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(frame->pos(), QPoint(50, 60));
    EXPECT_EQ(child->size(), QSize(200, 100));
}

// The frame of an MDI child lays out the widget it holds and does not grow
// or shrink with it: a restored size must reach the frame, or the widget
// is cut off by a frame of the old size and snaps back at its next layout.
TEST(MV_WidgetStateTest, MdiChildGetsItsSavedSizeBackWithItsFrame)
{
    MdiCounter mdi;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
    QWidget* child = mdi.child;
    QMdiSubWindow* frame = mdi.frame;
    frame->setGeometry(30, 40, 300, 200);
    const QSize saved = child->size();
    Z_Property tree(Z_String("Windows"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(child, tree));

    for (const QRect& before : {QRect(0, 0, 150, 100), QRect(5, 5, 500, 400)}) {
        SCOPED_TRACE(before.width());
        frame->setGeometry(before);
        ASSERT_TRUE(MV_RestoreWidgetGeometry(child, tree));
        EXPECT_EQ(frame->geometry(), QRect(30, 40, 300, 200));
        EXPECT_EQ(child->size(), saved);
        EXPECT_TRUE(frame->contentsRect().contains(child->geometry()));
        frame->move(60, 70);
        EXPECT_EQ(child->size(), saved);
    }
}

// A branch without the position (a file of an earlier version, or one
// written by hand) leaves an MDI child's frame where it is: the widget's own
// place is its offset inside the frame, and the frame went into the area's
// corner by it.
TEST(MV_WidgetStateTest, MdiChildWithoutASavedPositionKeepsItsFrameWhereItIs)
{
    const struct
    {
        const char* branch;
        QPoint frame;
    } cases[] = {
        {"[Counter=[Show=1]]", QPoint(30, 40)},
        {"[Counter=[Geometry=[Width=250][Height=150]]]", QPoint(30, 40)},
        {"[Counter=[Geometry=[Left=70]]]", QPoint(70, 40)},
        {"[Counter=[Geometry=[Top=90]]]", QPoint(30, 90)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.branch);
        MdiCounter mdi;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
        mdi.frame->setGeometry(30, 40, 300, 200);
        std::unique_ptr<Z_Property> tree = Z_Property::FromText(c.branch);
        ASSERT_TRUE(MV_RestoreWidgetGeometry(mdi.child, *tree));
        EXPECT_EQ(mdi.frame->pos(), c.frame);
        EXPECT_TRUE(mdi.frame->isVisible());
    }
}

// A window-state file may give a size up to the largest 32-bit number; the
// frame's borders are added to it, and the widget comes back as large as a
// widget can be.
TEST(MV_WidgetStateTest, MdiChildRestoredToTheLargestSizes)
{
    const struct
    {
        const char* geometry;
        QSize size;
    } cases[] = {
        {"[Counter=[Geometry=[Width=2147483647][Height=100]]]", QSize(QWIDGETSIZE_MAX, 100)},
        {"[Counter=[Geometry=[Width=100][Height=2147483647]]]", QSize(100, QWIDGETSIZE_MAX)},
        {"[Counter=[Geometry=[Width=2147483647][Height=2147483647]]]",
         QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        MdiCounter mdi;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
        std::unique_ptr<Z_Property> tree = Z_Property::FromText(c.geometry);
        ASSERT_TRUE(MV_RestoreWidgetGeometry(mdi.child, *tree));
        EXPECT_EQ(mdi.child->size(), c.size);
    }
}

// A window-state file may give a position anywhere in 32 bits, past where
// Qt can work out a widget's edges: an MDI frame sent there crashed its
// area, and a window came back on the other side of the screen. Both are
// held as far out as a widget can be large, and a later restore brings
// them back.
TEST(MV_WidgetStateTest, WindowsRestoredToTheFarthestPositions)
{
    const struct
    {
        const char* geometry;
        QPoint frame;
    } cases[] = {
        {"[Counter=[Geometry=[Left=-2147483648][Top=-2147483648][Width=300][Height=200]]]",
         QPoint(-QWIDGETSIZE_MAX, -QWIDGETSIZE_MAX)},
        {"[Counter=[Geometry=[Left=2147483647][Top=2147483647][Width=300][Height=200]]]",
         QPoint(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)},
        {"[Counter=[Geometry=[Left=2147483000][Top=5][Width=2147483647][Height=2147483647]]]",
         QPoint(QWIDGETSIZE_MAX, 5)},
    };
    const std::unique_ptr<Z_Property> back =
        Z_Property::FromText("[Counter=[Geometry=[Left=10][Top=20][Width=300][Height=200]]]");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.geometry);
        std::unique_ptr<Z_Property> tree = Z_Property::FromText(c.geometry);
        MdiCounter mdi;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
        ASSERT_TRUE(MV_RestoreWidgetGeometry(mdi.child, *tree));
        QCoreApplication::processEvents();
        EXPECT_EQ(mdi.frame->pos(), c.frame);
        Z_Property saved(Z_String("Windows"));
        ASSERT_TRUE(MV_SaveWidgetGeometry(mdi.child, saved));
        EXPECT_EQ(IntegerAt(saved, "Counter.Geometry.Left"), c.frame.x());
        EXPECT_EQ(IntegerAt(saved, "Counter.Geometry.Top"), c.frame.y());
        ASSERT_TRUE(MV_RestoreWidgetGeometry(mdi.child, *back));
        EXPECT_EQ(mdi.frame->pos(), QPoint(10, 20));
        EXPECT_EQ(mdi.child->size(), QSize(300, 200));
    }

    QWidget window;
    window.setObjectName(QStringLiteral("Counter"));
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    std::unique_ptr<Z_Property> far = Z_Property::FromText(cases[1].geometry);
    ASSERT_TRUE(MV_RestoreWidgetGeometry(&window, *far));
    EXPECT_GT(window.x(), 0);
    EXPECT_GT(window.y(), 0);
}

// Nor does the frame hide with its widget: a window closed when it was
// saved comes back closed, not as an empty frame, and showing its widget
// opens it again.
TEST(MV_WidgetStateTest, MdiChildSavedClosedComesBackClosed)
{
    MdiCounter mdi;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
    QWidget* child = mdi.child;
    QMdiSubWindow* frame = mdi.frame;
    frame->hide();
    Z_Property tree(Z_String("Windows"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(child, tree));
    EXPECT_EQ(IntegerAt(tree, "Counter.Show"), 0);

    frame->show();
    ASSERT_TRUE(MV_RestoreWidgetGeometry(child, tree));
    EXPECT_FALSE(frame->isVisible());
    EXPECT_FALSE(child->isVisible());
    child->show();
    EXPECT_TRUE(frame->isVisible());
    EXPECT_TRUE(child->isVisible());
}

// A window closed while maximized comes back closed, keeping its maximized
// state for when it is opened again; one saved open and maximized comes
// back open and maximized.
TEST(MV_WidgetStateTest, AMaximizedWindowSavedClosedComesBackClosed)
{
    for (const bool shown : {false, true}) {
        SCOPED_TRACE(shown ? "saved open" : "saved closed");
        QWidget saved;
        saved.setObjectName(QStringLiteral("Counter"));
        saved.showMaximized();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&saved));
        saved.setVisible(shown);
        Z_Property tree(Z_String("Windows"));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&saved, tree));
        EXPECT_EQ(IntegerAt(tree, "Counter.Show"), shown ? 1 : 0);
        EXPECT_EQ(IntegerAt(tree, "Counter.IsMaximized"), 1);

        QWidget window;
        window.setObjectName(QStringLiteral("Counter"));
        ASSERT_TRUE(MV_RestoreWidgetGeometry(&window, tree));
        EXPECT_EQ(window.isVisible(), shown);
        EXPECT_TRUE(window.isMaximized());
        window.show();
        EXPECT_TRUE(window.isMaximized());
    }
}

// So does an MDI child: its frame shows itself when it takes the maximized
// state, and stood open and empty over the whole area.
TEST(MV_WidgetStateTest, AMaximizedMdiChildSavedClosedComesBackClosed)
{
    MdiCounter mdi;
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&mdi.area));
    mdi.frame->setGeometry(30, 40, 300, 200);
    std::unique_ptr<Z_Property> tree = Z_Property::FromText("[Counter=[Show=0][IsMaximized=1]]");
    ASSERT_TRUE(MV_RestoreWidgetGeometry(mdi.child, *tree));
    EXPECT_FALSE(mdi.frame->isVisible());
    EXPECT_FALSE(mdi.child->isVisible());
    mdi.child->show();
    EXPECT_TRUE(mdi.frame->isVisible());
    EXPECT_TRUE(mdi.frame->isMaximized());
    mdi.frame->showNormal();
    EXPECT_EQ(mdi.frame->geometry(), QRect(30, 40, 300, 200));
}

TEST(MV_WidgetStateTest, RestoresAWidgetFromItsBranch)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Setups"));
    std::unique_ptr<Z_Property> tree = Z_Property::FromText(
        "[Other=[Setups=[Show=1][Geometry=[Left=11][Top=22][Width=333][Height=144]][IsMaximized=0]]]");
    ASSERT_TRUE(MV_RestoreWidgetGeometry(&window, *tree));
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(window.pos(), QPoint(11, 22));
    EXPECT_EQ(window.size(), QSize(333, 144));
    EXPECT_FALSE(window.isMaximized());
}

// An object name is a name, not a path into the tree: a window whose name
// holds a dot gets back the branch saved under that name, and never one
// that the parts of its name would reach.
TEST(MV_WidgetStateTest, AWindowWhoseNameHoldsADotGetsItsOwnBranchBack)
{
    for (const char* name : {"Viewer.Main", ".Setups", "Setups.", "Setups..Copy"}) {
        SCOPED_TRACE(name);
        QWidget saved;
        saved.setObjectName(QString::fromLatin1(name));
        saved.setGeometry(40, 50, 320, 210);
        Z_Property tree(Z_String("TOP"));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&saved, tree));

        QWidget restored;
        restored.setObjectName(QString::fromLatin1(name));
        restored.setGeometry(1, 2, 100, 60);
        ASSERT_TRUE(MV_RestoreWidgetGeometry(&restored, tree));
        EXPECT_EQ(restored.pos(), saved.pos());
        EXPECT_EQ(restored.size(), QSize(320, 210));
        EXPECT_FALSE(restored.isVisible());
    }
    std::unique_ptr<Z_Property> nested = Z_Property::FromText(
        "[Viewer=[Main=[Show=1][Geometry=[Left=11][Top=22][Width=333][Height=144]][IsMaximized=0]]]");
    QWidget window;
    window.setObjectName(QStringLiteral("Viewer.Main"));
    window.setGeometry(1, 2, 100, 60);
    EXPECT_FALSE(MV_RestoreWidgetGeometry(&window, *nested));
    EXPECT_EQ(window.geometry(), QRect(1, 2, 100, 60));
}

// Without "Geometry" position and size stay; the widget is shown and not
// maximized. A widget whose name has no branch is left alone.
TEST(MV_WidgetStateTest, MissingGeometryOrBranchChangesNothingElse)
{
    QWidget window;
    window.setObjectName(QStringLiteral("Setups"));
    window.setGeometry(15, 25, 250, 150);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    const QRect before = window.geometry();
    std::unique_ptr<Z_Property> bare = Z_Property::FromText("[Setups=[Show=1]]");
    ASSERT_TRUE(MV_RestoreWidgetGeometry(&window, *bare));
    EXPECT_EQ(window.geometry(), before);
    EXPECT_TRUE(window.isVisible());
    EXPECT_FALSE(window.isMaximized());

    QWidget other;
    other.setObjectName(QStringLiteral("Nowhere"));
    other.setGeometry(1, 2, 100, 50);
    EXPECT_FALSE(MV_RestoreWidgetGeometry(&other, *bare));
    EXPECT_EQ(other.geometry(), QRect(1, 2, 100, 50));
    EXPECT_FALSE(other.isVisible());
    EXPECT_FALSE(MV_RestoreWidgetGeometry(nullptr, *bare));
}

// A file of an earlier version may hold a window's branch without some of
// its keys, with the branches of other windows after it: what the branch
// lacks keeps its default and is never taken from the next window's branch.
TEST(MV_WidgetStateTest, KeysMissingFromABranchAreNotTakenFromTheNextBranch)
{
    const std::string next =
        "[Counter=[Show=0][Geometry=[Left=5][Top=6][Width=400][Height=300]][IsMaximized=1]]";
    struct Case
    {
        std::string branch;
        bool visible;
        QRect geometry;
    };
    for (const Case& c :
         {Case{"[Setups=[Show=1][Geometry=[Left=11][Top=22][Width=333][Height=144]]]", true,
               QRect(11, 22, 333, 144)},
          Case{"[Setups=[Show=1]]", true, QRect(15, 25, 250, 150)},
          Case{"[Setups=[Geometry=[Left=11][Top=22][Width=333][Height=144]]]", true, QRect(11, 22, 333, 144)},
          Case{"[Setups=[Show=0][IsMaximized=0]]", false, QRect(15, 25, 250, 150)}}) {
        SCOPED_TRACE(c.branch);
        QWidget window;
        window.setObjectName(QStringLiteral("Setups"));
        window.setGeometry(15, 25, 250, 150);
        std::unique_ptr<Z_Property> tree =
            Z_Property::FromText(("[Windows=" + c.branch + next + "]").c_str());
        ASSERT_NE(tree, nullptr);
        ASSERT_TRUE(MV_RestoreWidgetGeometry(&window, *tree));
        EXPECT_EQ(window.isVisible(), c.visible);
        EXPECT_FALSE(window.isMaximized());
        EXPECT_EQ(window.pos(), c.geometry.topLeft());
        EXPECT_EQ(window.size(), c.geometry.size());
    }
}

TEST(MV_WidgetStateTest, PropertyFileRoundTrip)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("state.MvConfig"));
    QWidget window;
    window.setObjectName(QStringLiteral("Main"));
    window.setGeometry(12, 34, 320, 240);
    Z_Property tree(Z_String("Root"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(&window, tree));
    tree.AddProperty("Language", Z_String("fr"));
    ASSERT_TRUE(MV_WritePropertyFile(tree, path));
    EXPECT_TRUE(Contents(path).endsWith('\n'));
    EXPECT_FALSE(Contents(path).contains("Root"));

    std::unique_ptr<Z_Property> read(MV_ReadPropertyFile(path));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ValueAsString("", "Language", -1), Z_String("fr"));
    QWidget restored;
    restored.setObjectName(QStringLiteral("Main"));
    ASSERT_TRUE(MV_RestoreWidgetGeometry(&restored, *read));
    EXPECT_EQ(restored.geometry(), QRect(12, 34, 320, 240));
    EXPECT_FALSE(restored.isVisible());
}

// A save that does not reach the disk whole (a full disk) is a failure and
// costs nothing of the file it was to replace.
TEST(MV_WidgetStateTest, WritingThatDoesNotReachTheDiskKeepsTheOldFile)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("kept.MvConfig"));
    WriteContents(path, "[old=1]\n");
    Z_Property tree(Z_String("Root"));
    tree.AddProperty("Language", Z_String(std::string(200, 'x').c_str()));
    EXPECT_FALSE(UnderFileSizeLimit(64, [&] { return MV_WritePropertyFile(tree, path); }));
    EXPECT_EQ(Contents(path), QByteArray("[old=1]\n"));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("kept.MvConfig")});
}

// A file written in place, where it cannot be replaced, has no copy to
// fall back on: a write that does not reach the disk whole is a failure and
// leaves the former state, not a file cut short.
TEST(MV_WidgetStateTest, WritingInPlaceThatDoesNotReachTheDiskKeepsTheOldFile)
{
    for (const UnreplaceableCase& entry : UnreplaceableCases) {
        SCOPED_TRACE(entry.name);
        TestFolder folder;
        const QString shared = folder.PathOf(QStringLiteral("shared"));
        const QString path = shared + QStringLiteral("/state.MvConfig");
        ASSERT_NO_FATAL_FAILURE(MakeUnreplaceable(folder, entry.folderMode));
        Z_Property tree(Z_String("Root"));
        tree.AddProperty("Language", Z_String(std::string(200, 'x').c_str()));
        bool written = true;
        {
            const UnprivilegedFileAccess access;
            ASSERT_TRUE(access.IsActive());
            written = UnderFileSizeLimit(64, [&] { return MV_WritePropertyFile(tree, path); });
        }
        EXPECT_FALSE(written);
        EXPECT_EQ(Contents(path), QByteArray("[old=1]\n"));
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList{"state.MvConfig"});
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    }
}

// A file the user may write is written where it cannot be replaced: in a
// folder where no new file can be made, or in a sticky folder that lets no
// one but a file's owner put another file in its place.
TEST(MV_WidgetStateTest, AWritableFileThatCannotBeReplacedIsWrittenInPlace)
{
    for (const UnreplaceableCase& entry : UnreplaceableCases) {
        SCOPED_TRACE(entry.name);
        TestFolder folder;
        const QString shared = folder.PathOf(QStringLiteral("shared"));
        const QString path = shared + QStringLiteral("/state.MvConfig");
        ASSERT_NO_FATAL_FAILURE(MakeUnreplaceable(folder, entry.folderMode));
        Z_Property tree(Z_String("Root"));
        tree.AddProperty("new", static_cast<int32_t>(2));
        {
            const UnprivilegedFileAccess access;
            ASSERT_TRUE(access.IsActive());
            EXPECT_TRUE(MV_WritePropertyFile(tree, path));
        }
        EXPECT_EQ(Contents(path), QByteArray("[new=2]\n"));
        EXPECT_EQ(QDir(shared).entryList(QDir::Files | QDir::Hidden), QStringList{"state.MvConfig"});
        // Only a superuser removes a file from a folder that takes no
        // changes: the temporary folder would be left behind.
        ASSERT_EQ(::chmod(QFile::encodeName(shared).constData(), 0755), 0);
    }
}

// A superuser's program saving a user's window state leaves the file that
// user's and its group's: a file that became the superuser's would refuse
// the user's next save.
TEST(MV_WidgetStateTest, ASuperusersWriteLeavesTheFileItsOwnersAndItsGroups)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may write another user's file";
    }
    constexpr uid_t owner = 65534;
    constexpr gid_t group = 54321;
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("state.MvConfig"));
    WriteContents(path, "[old=1]\n");
    const QByteArray native = QFile::encodeName(path);
    ASSERT_EQ(::chown(native.constData(), owner, group), 0);
    ASSERT_EQ(::chmod(native.constData(), 0664), 0);
    Z_Property tree(Z_String("Root"));
    tree.AddProperty("new", static_cast<int32_t>(2));
    ASSERT_TRUE(MV_WritePropertyFile(tree, path));
    EXPECT_EQ(Contents(path), QByteArray("[new=2]\n"));
    struct stat written
    {
    };
    ASSERT_EQ(::stat(native.constData(), &written), 0);
    EXPECT_EQ(written.st_uid, owner);
    EXPECT_EQ(written.st_gid, group);
    EXPECT_EQ(written.st_mode & 07777, 0664u);
}

// A link another user placed in a shared folder at the name of a state to
// save must not lead the save into a file of ours: the save fails and the
// file stays as it was. A link that may be followed still takes the state
// to the file it names, and stays a link.
TEST(MV_WidgetStateTest, ALinkAnotherUserPlacedInASharedFolderIsNotFollowed)
{
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only a superuser may make another user's link here";
    }
    for (const SharedFolderLink& entry : SharedFolderLinks) {
        SCOPED_TRACE(entry.Description());
        TestFolder folder;
        const QString own = folder.PathOf(QStringLiteral("own.MvConfig"));
        WriteContents(own, "[old=1]\n");
        ASSERT_TRUE(entry.Make(QFile::encodeName(folder.PathOf(QStringLiteral("shared"))).toStdString(),
                               "state.MvConfig", "../own.MvConfig"));
        const QString link = folder.PathOf(QStringLiteral("shared/state.MvConfig"));
        Z_Property tree(Z_String("Root"));
        tree.AddProperty("new", static_cast<int32_t>(2));
        EXPECT_EQ(MV_WritePropertyFile(tree, link), entry.followed);
        EXPECT_EQ(Contents(own), entry.followed ? QByteArray("[new=2]\n") : QByteArray("[old=1]\n"));
        EXPECT_TRUE(QFileInfo(link).isSymLink());
    }
}

// A state file cut short just after a bracket leaves lists open: read as if
// they were closed there, it would restore a window with the geometry
// before the cut and the rest from wherever the window happens to be. Cut
// behind a whole entry of the top level, it is still a file of fewer
// entries.
TEST(MV_WidgetStateTest, AFileCutJustAfterABracketIsRefused)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("state.MvConfig"));
    QWidget window;
    window.setObjectName(QStringLiteral("Main"));
    window.setGeometry(12, 34, 320, 240);
    Z_Property tree(Z_String("Root"));
    tree.AddProperty("Language", Z_String("fr"));
    ASSERT_TRUE(MV_SaveWidgetGeometry(&window, tree));
    tree.AddProperty("Font", Z_String("Sans"));
    ASSERT_TRUE(MV_WritePropertyFile(tree, path));
    const QByteArray whole = Contents(path);
    const QString cutPath = folder.PathOf(QStringLiteral("cut.MvConfig"));
    int open = 0;
    int refusedCuts = 0;
    for (qsizetype end = 0; end < whole.size(); ++end) {
        const char c = whole[end];
        if (c != '[' && c != ']') {
            continue;
        }
        open += c == '[' ? 1 : -1;
        const QByteArray cut = whole.left(end + 1);
        SCOPED_TRACE(cut.constData());
        WriteContents(cutPath, cut);
        if (open > 0) {
            EXPECT_THROW(std::unique_ptr<Z_Property>(MV_ReadPropertyFile(cutPath)), Z_ErrorException);
            ++refusedCuts;
        } else {
            std::unique_ptr<Z_Property> read(MV_ReadPropertyFile(cutPath));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->ValueAsString("", "Language", -1), Z_String("fr"));
        }
    }
    EXPECT_GT(refusedCuts, 0);
    std::unique_ptr<Z_Property> read(MV_ReadPropertyFile(path));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->ValueAsString("", "Font", -1), Z_String("Sans"));
    EXPECT_EQ(IntegerAt(*read, "Main.Geometry.Height"), 240);
}

// Only a regular file holds a state: a folder of the name opens for
// reading and its first read threw an exception of the stream library, a
// device such as /dev/zero was read without end and a pipe held the open
// until a writer came. Each is a file that cannot be opened.
TEST(MV_WidgetStateTest, AFolderADeviceOrAPipeOfTheNameGivesNull)
{
    TestFolder folder;
    const QString place = folder.PathOf(QStringLiteral("place.MvConfig"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("place.MvConfig")));
    const QString pipe = folder.PathOf(QStringLiteral("pipe.MvConfig"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    // A hang guard: a read without end ends the program instead.
    ::alarm(60);
    for (const QString& path : {place, QStringLiteral("/dev/zero"), pipe}) {
        SCOPED_TRACE(path.toStdString());
        std::unique_ptr<Z_Property> read;
        EXPECT_NO_THROW(read.reset(MV_ReadPropertyFile(path)));
        EXPECT_EQ(read, nullptr);
    }
    ::alarm(0);
}

TEST(MV_WidgetStateTest, ReadingAMissingFileGivesNull)
{
    TestFolder folder;
    EXPECT_EQ(MV_ReadPropertyFile(folder.PathOf(QStringLiteral("missing.MvConfig"))), nullptr);
}

// Trees without children write nothing; a file that cannot be written is a
// failure, and what was at the path stays.
TEST(MV_WidgetStateTest, WritingFailsWithoutChildrenOrAPlaceAndKeepsTheOldFile)
{
    TestFolder folder;
    const QString path = folder.PathOf(QStringLiteral("kept.MvConfig"));
    WriteContents(path, "[old=1]\n");
    Z_Property empty(Z_String("Root"));
    EXPECT_FALSE(MV_WritePropertyFile(empty, path));
    Z_Property value(Z_String("Root"), static_cast<int32_t>(5));
    EXPECT_FALSE(MV_WritePropertyFile(value, path));
    EXPECT_EQ(Contents(path), QByteArray("[old=1]\n"));

    Z_Property tree(Z_String("Root"));
    tree.AddProperty("new", static_cast<int32_t>(2));
    EXPECT_FALSE(MV_WritePropertyFile(tree, folder.PathOf(QStringLiteral("no/such/folder/file.MvConfig"))));
    const QString folderInPlace = folder.PathOf(QStringLiteral("place"));
    ASSERT_TRUE(QDir(folder.Path()).mkdir(QStringLiteral("place")));
    EXPECT_FALSE(MV_WritePropertyFile(tree, folderInPlace));
    EXPECT_TRUE(QFileInfo(folderInPlace).isDir());
    EXPECT_EQ(Contents(path), QByteArray("[old=1]\n"));
    ASSERT_TRUE(MV_WritePropertyFile(tree, path));
    EXPECT_EQ(Contents(path), QByteArray("[new=2]\n"));
}

// The property-tree text has no escape for a name: a window whose object
// name holds an equals sign or a bracket, or begins or ends in a blank, would
// be written as a text that reads back under other names or not at all,
// taking the state of the windows saved beside it along. Such a tree is not
// written and the file keeps the state it held.
TEST(MV_WidgetStateTest, ATreeWhoseNamesTheFileCannotHoldIsNotWritten)
{
    const char* const names[] = {"Gain=2", "Trace [ch1]", "Trace]", "Trace[", " Viewer", "Viewer ", "Tab\t"};
    for (const char* name : names) {
        SCOPED_TRACE(name);
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("state.MvConfig"));
        WriteContents(path, "[Main=[Show=1]]\n");
        QWidget odd;
        odd.setObjectName(QString::fromLatin1(name));
        QWidget main;
        main.setObjectName(QStringLiteral("Main"));
        Z_Property tree(Z_String("Root"));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&odd, tree));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&main, tree));
        EXPECT_FALSE(MV_WritePropertyFile(tree, path));
        EXPECT_EQ(Contents(path), QByteArray("[Main=[Show=1]]\n"));
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files), QStringList{QStringLiteral("state.MvConfig")});
    }
    // Names the text holds as they are still go out, each window's state
    // read back under its own name.
    const char* const held[] = {"Main", "Main window", "Viewer.Main", "Quote\"d", "Back\\slash", ""};
    for (const char* name : held) {
        SCOPED_TRACE(name);
        TestFolder folder;
        const QString path = folder.PathOf(QStringLiteral("state.MvConfig"));
        QWidget window;
        window.setObjectName(QString::fromLatin1(name));
        window.setGeometry(12, 34, 320, 240);
        QWidget other;
        other.setObjectName(QStringLiteral("Other"));
        other.setGeometry(5, 6, 70, 80);
        Z_Property tree(Z_String("Root"));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&window, tree));
        ASSERT_TRUE(MV_SaveWidgetGeometry(&other, tree));
        ASSERT_TRUE(MV_WritePropertyFile(tree, path));
        std::unique_ptr<Z_Property> read(MV_ReadPropertyFile(path));
        ASSERT_NE(read, nullptr);
        QWidget restored;
        restored.setObjectName(QString::fromLatin1(name));
        QWidget restoredOther;
        restoredOther.setObjectName(QStringLiteral("Other"));
        ASSERT_TRUE(MV_RestoreWidgetGeometry(&restored, *read));
        ASSERT_TRUE(MV_RestoreWidgetGeometry(&restoredOther, *read));
        EXPECT_EQ(restored.geometry(), QRect(12, 34, 320, 240));
        EXPECT_EQ(restoredOther.geometry(), QRect(5, 6, 70, 80));
    }
    // A text value may come back in its other quoted form, which means the
    // same: only the names decide.
    TestFolder folder;
    Z_Property tree(Z_String("Root"));
    tree.AddProperty("Title", Z_String("\"\"x\"\""));
    EXPECT_TRUE(MV_WritePropertyFile(tree, folder.PathOf(QStringLiteral("quoted.MvConfig"))));
}

// A name the file system takes may leave no room for the suffix of a
// temporary file beside it: the state saved under it the first time must
// also be saved over, whole, every time after.
TEST(MV_WidgetStateTest, AFileUnderTheLongestNameIsWrittenOver)
{
    TestFolder folder;
    for (const int length : {NAME_MAX - 6, NAME_MAX}) {
        SCOPED_TRACE(length);
        const QString name(length, QLatin1Char('n'));
        const QString path = folder.PathOf(name);
        WriteContents(path, "[old=1]\n");
        Z_Property tree(Z_String("Root"));
        tree.AddProperty("new", static_cast<int32_t>(2));
        EXPECT_TRUE(MV_WritePropertyFile(tree, path));
        EXPECT_EQ(Contents(path), QByteArray("[new=2]\n"));
        EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
        ASSERT_TRUE(QFile::remove(path));
    }
    Z_Property tree(Z_String("Root"));
    tree.AddProperty("new", static_cast<int32_t>(2));
    EXPECT_FALSE(MV_WritePropertyFile(tree, folder.PathOf(QString(NAME_MAX + 1, QLatin1Char('n')))));
    EXPECT_EQ(QDir(folder.Path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}
