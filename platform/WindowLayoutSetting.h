#pragma once

// The main window's layout as a setting: its place and size, the panes' sizes, the file list's
// columns, the thumbnail size and whether pictures are fitted as they load. The window settings
// file (WindowSettings.h) reads it at start-up and keeps it at exit; the main window implements it.
// Every value that is missing leaves the window as the design lays it out.

#include <QList>
#include <QRect>
#include <memory>
#include <optional>

struct TWindowLayout {
    std::optional<QRect> Geometry; // the window's client area when neither maximised nor full screen
    bool Maximised = false;
    std::optional<int> TreeWidth;  // the folder tree, left of its splitter
    std::optional<int> ListHeight; // the toolbar and the file list, below the picture pane's splitter
    QList<int> ColumnWidths;       // the file list's columns from the first, as many as were kept
    std::optional<int> ThumbnailSize;
    bool FitPictures = false;      // every picture fitted to the pane as it loads

    bool operator==(const TWindowLayout&) const = default;
};

class TWindowLayoutSetting {
public:
    virtual void ApplyWindowLayout(const TWindowLayout& layout) = 0;
    virtual TWindowLayout WindowLayout() const = 0;

    // Expires when the implementer is destroyed: a keeper that outlives it asks it nothing then.
    std::weak_ptr<const void> LayoutAlive() const { return alive_; }

protected:
    TWindowLayoutSetting() = default;
    ~TWindowLayoutSetting() = default;
    TWindowLayoutSetting(const TWindowLayoutSetting&) = delete;
    TWindowLayoutSetting& operator=(const TWindowLayoutSetting&) = delete;

private:
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};
