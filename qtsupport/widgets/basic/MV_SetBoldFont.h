#pragma once

class QWidget;

// Shows the widget's text bold or in normal weight (nothing for no widget).
void MV_SetBoldFont(QWidget* widget, bool bold);
