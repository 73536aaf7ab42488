#pragma once

// The splitter between the picture pane (first) and the toolbar with the file list (second). The
// file list normally keeps its height when the window grows; while it shows the thumbnail grid it
// takes a share of every growth, so a larger window shows more rows of thumbnails and not a strip.

#include <QSplitter>

// The list's height after its splitter went from `oldTotal` to `newTotal` (the two panes' heights
// without the handle): unchanged unless `sharing` and the splitter grew; then at least `share` of
// the new total, never leaving the picture pane less than `pictureMinimum`.
int SharedListHeight(int list, int oldTotal, int newTotal, bool sharing, int pictureMinimum);

class TPaneSplitter : public QSplitter {
    Q_OBJECT
public:
    static constexpr double kListShare = 0.4;

    explicit TPaneSplitter(QWidget* parent = nullptr);

    // On while the thumbnail grid is shown; turning it on gives the list its share at once, and
    // turning it off gives the panes back the sizes they had, unless they were moved since.
    void SetListSharing(bool on);
    bool ListSharing() const { return sharing_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // Gives the list its share of `total`, from `oldTotal`.
    void Share(int oldTotal, int total);
    int Total() const;

    bool sharing_ = false;
    QList<int> before_; // the sizes when sharing began
    QList<int> shared_; // the sizes sharing last set
};
