#pragma once

// The window's keyboard commands as QActions, and the key sequences a command on the picture takes.

#include <QKeySequence>
#include <QList>

#include <initializer_list>

class QAction;
class QWidget;

// A QAction on `owner` taking `keys` in `context`.
QAction* AddKeyCommand(QWidget* owner, Qt::ShortcutContext context, const QList<QKeySequence>& keys);

// Each of `keys` alone and with Shift held (a picture key acts either way, but not with Ctrl, Alt
// or Meta). Every keystroke must match one sequence of one command only: the key mapper offers a
// keystroke under each name it has (Shift+"=" on a US keyboard is both Shift+"=" and "+"), and
// Qt triggers nothing for a keystroke two sequences match. So a key whose Shift form types another
// key the picture takes ("=" and "+") is given here without Shift, and that other key with it.
QList<QKeySequence> PictureKeys(std::initializer_list<Qt::Key> keys);

// Zoom in: "+" alone and with Shift, "=" alone (Shift+"=" types "+").
QList<QKeySequence> ZoomInKeys();
