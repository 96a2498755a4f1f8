#pragma once

class QWidget;
class Z_Property;

// A window's state in a property tree: a branch named after the widget's
// object name holds "Show", "Geometry" ("Left", "Top", "Width", "Height")
// and "IsMaximized". A widget inside an MDI area keeps the position of its
// sub-window frame; restoring it sizes and hides that frame with it.
void MV_SaveGeometry(QWidget* widget, Z_Property& target);
void MV_RestoreGeometry(QWidget* widget, Z_Property& source);
bool MV_SaveWidgetGeometry(QWidget* widget, Z_Property& target);
bool MV_RestoreWidgetGeometry(QWidget* widget, Z_Property& source);
