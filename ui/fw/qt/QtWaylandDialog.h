#pragma once
// Dialog placement under a Wayland compositor (QtWaylandDialog.cpp).
// Internal to the backend.

class QWindow;

// Tells the compositor that a shown top-level window is a modal dialog,
// so that it places it itself: centred over its owner (the transient
// parent), or on the screen when it has none. Wayland gives the program
// no say in where its windows go; without this a compositor may put them
// at its first free place. Only where the compositor speaks gtk_shell1
// (GNOME's); elsewhere one debugger line says so. Nothing off Wayland.
void QtMarkModalDialog(QWindow* pWindow);
