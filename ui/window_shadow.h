#pragma once

class QWidget;

// The drop shadow of a frameless window's central panel (the window keeps a
// transparent margin around the panel for it).
void addWindowShadow(QWidget* pPanel);
