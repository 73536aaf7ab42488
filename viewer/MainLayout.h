#pragma once

// The main window's own layout as the settings file keeps it (its place and size, maximised, the
// folder tree's width and the file list's height), and the full screen with only the picture, which
// remembers the layout it left. The file list's part of the layout (its columns, the thumbnail size,
// Fit) is the list's (MainChrome.h).

#include <QList>
#include <optional>

#include "WindowLayoutSetting.h"

class QMainWindow;
class QSplitter;
class QWidget;

class TMainLayout {
public:
    // `tree` splits the folder tree from the picture pane, `list` the picture pane from the file list.
    TMainLayout(QMainWindow& window, QSplitter& tree, QSplitter& list);

    // The place and size (on a screen that is there), the panes' sizes, then maximised.
    void Apply(const TWindowLayout& layout);
    // The tree's width and the list's height alone, laid out in the window's size now.
    void ApplyPanes(const TWindowLayout& layout);
    // The window and panes now, or as they were before the picture went full screen.
    TWindowLayout Read() const;

    // Full screen with only the picture: `around` hidden, and shown again (with the panes' sizes)
    // when it is left.
    void SetPictureOnly(bool on, const QList<QWidget*>& around);
    bool PictureOnly() const { return beforePictureOnly_.has_value(); }

private:
    QMainWindow& window_;
    QSplitter& tree_;
    QSplitter& list_;
    std::optional<TWindowLayout> beforePictureOnly_;
};
