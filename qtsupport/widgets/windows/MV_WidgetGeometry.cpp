#include "MV_WidgetGeometry.h"

#include "Z_Property.h"

#include <QMdiSubWindow>
#include <QWidget>

#include <algorithm>

namespace {

// A maximized top-level window lies a few pixels off the screen; its
// position is kept no further out than this.
constexpr int MaximizedLimit = -4;

QMdiSubWindow* FrameOf(QWidget* widget)
{
    return qobject_cast<QMdiSubWindow*>(widget->parentWidget());
}

Z_String NameOf(const QWidget* widget)
{
    return Z_String(widget->objectName().toLocal8Bit().constData());
}

// A look-up from a branch goes on through the branches that follow it: a
// key the branch lacks (a file of an earlier version) would be taken from
// another window's state. Only the branch's own children are searched.
int32_t BranchInteger(const Z_Property& branch, const char* path, int32_t fallback)
{
    const Z_Property* keys = branch.Children();
    return keys != nullptr ? keys->ValueAsInteger(fallback, path, -1) : fallback;
}

bool BranchBool(const Z_Property& branch, const char* path, bool fallback)
{
    const Z_Property* keys = branch.Children();
    return keys != nullptr ? keys->ValueAsBool(path, fallback) : fallback;
}

// The branch of a window is found by the object name as a whole, at any
// depth: a look-up by path would take a dot in the name ("Viewer.Main") for
// a step into a list, and miss the branch saved under that name.
Z_Property* BranchNamed(Z_Property* chain, const Z_String& name)
{
    for (Z_Property* node = chain; node != nullptr; node = node->Next()) {
        if (node->Type() == Z_Property::Z_PropertyType::Meta && node->Name() == name) {
            return node;
        }
    }
    for (Z_Property* node = chain; node != nullptr; node = node->Next()) {
        if (Z_Property* found = BranchNamed(node->Children(), name); found != nullptr) {
            return found;
        }
    }
    return nullptr;
}

// A position from a file may be any 32-bit number, where the right and
// bottom edges and the moves Qt works out from it no longer fit an int: a
// sub-window frame moved to -2147483648 crashed while its area scrolled the
// old place to the new. It is held as far out as a widget can be large.
int HeldPosition(int32_t position)
{
    return std::clamp<int32_t>(position, -QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

} // namespace

void MV_SaveGeometry(QWidget* widget, Z_Property& target)
{
    int left = widget->x();
    int top = widget->y();
    if (const QMdiSubWindow* frame = FrameOf(widget); frame != nullptr) {
        left = frame->x();
        top = frame->y();
    } else if (widget->isMaximized()) {
        left = std::max(left, MaximizedLimit);
        top = std::max(top, MaximizedLimit);
    }
    Z_Property geometry(Z_String("Geometry"));
    geometry.AddProperty("Left", static_cast<int32_t>(left));
    geometry.AddProperty("Top", static_cast<int32_t>(top));
    geometry.AddProperty("Width", static_cast<int32_t>(widget->geometry().width()));
    geometry.AddProperty("Height", static_cast<int32_t>(widget->geometry().height()));
    target.AddProperty(geometry);
}

void MV_RestoreGeometry(QWidget* widget, Z_Property& source)
{
    QMdiSubWindow* frame = FrameOf(widget);
    // An MDI child's position is its frame's, as MV_SaveGeometry keeps it: a
    // position the branch lacks is the frame's own, not the widget's offset
    // inside the frame.
    const QWidget* placed = frame != nullptr ? static_cast<const QWidget*>(frame) : widget;
    const int left = HeldPosition(BranchInteger(source, "Geometry.Left", placed->x()));
    const int top = HeldPosition(BranchInteger(source, "Geometry.Top", placed->y()));
    const int width = BranchInteger(source, "Geometry.Width", widget->width());
    const int height = BranchInteger(source, "Geometry.Height", widget->height());
    if (frame != nullptr) {
        if (frame->isHidden()) {
            frame->show();
        }
        frame->move(left, top);
        // The frame lays out the widget it holds and does not follow a
        // resize of it: the frame takes the size that gives the widget its
        // own. Its borders and title bar are what lies outside its contents.
        // A size from a file may be any 32-bit number: it is held to the
        // largest a widget takes before the borders are added to it.
        const QSize largest(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
        frame->resize(QSize(width, height).boundedTo(largest) + frame->size() - frame->contentsRect().size());
    } else {
        widget->move(left, top);
    }
    widget->resize(width, height);
}

bool MV_SaveWidgetGeometry(QWidget* widget, Z_Property& target)
{
    if (widget == nullptr) {
        return false;
    }
    Z_Property state(NameOf(widget));
    state.AddProperty("Show", static_cast<int32_t>(widget->isVisible() ? 1 : 0));
    MV_SaveGeometry(widget, state);
    state.AddProperty("IsMaximized", static_cast<int32_t>(widget->isMaximized() ? 1 : 0));
    target.AddProperty(state);
    return true;
}

bool MV_RestoreWidgetGeometry(QWidget* widget, Z_Property& source)
{
    if (widget == nullptr) {
        return false;
    }
    Z_Property* state = BranchNamed(&source, NameOf(widget));
    if (state == nullptr) {
        return false;
    }
    MV_RestoreGeometry(widget, *state);
    const bool shown = BranchBool(*state, "Show", true);
    widget->setVisible(shown);
    // A window closed while maximized keeps the state for when it opens:
    // showing it maximized would open a window saved closed.
    if (BranchBool(*state, "IsMaximized", false)) {
        if (shown) {
            widget->showMaximized();
        } else {
            widget->setWindowState(widget->windowState() | Qt::WindowMaximized);
        }
    }
    // A frame shows again with its widget but stays when the widget hides:
    // it would be left open and empty. It also shows itself to take its
    // widget's maximized state, so it is hidden after that.
    if (QMdiSubWindow* frame = FrameOf(widget); frame != nullptr && !shown) {
        frame->hide();
    }
    return true;
}
