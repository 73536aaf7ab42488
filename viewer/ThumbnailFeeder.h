#pragma once

// Feeds the file list's thumbnail grid. It keeps the whole folder queued for thumbnails while the
// grid shows it: once the list was read again, the grid was shown or the thumbnail size changed, the
// grid's next paint asks for the cells in view, and right after it the rest of the folder is queued
// behind them, a slice of rows per turn of the event loop. And it repaints the cell of each thumbnail made, only that cell: most of a big
// folder's thumbnails are made out of view, and a whole grid's repaint costs milliseconds.

#include <QHash>
#include <QObject>
#include <QString>

class QAbstractItemView;
class QWidget;
class TPTShellList;
class TThumbnailMaker;

class TThumbnailFeeder : public QObject {
    Q_OBJECT
public:
    TThumbnailFeeder(TPTShellList& list, TThumbnailMaker& maker, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void StartRest();
    void QueueMore();
    void Made(const QString& path);
    void RowsMoved();

    TPTShellList& list_;
    TThumbnailMaker& maker_;
    QAbstractItemView* grid_; // the list's grid and its viewport, whose events are filtered
    QWidget* viewport_;
    bool due_ = true;   // the rest is to be queued after the next paint
    int queuedSize_ = 0; // the thumbnail size it was queued for
    int restFrom_ = -1;  // the next row of the rest to queue, -1 when none is left
    bool morePosted_ = false;
    QHash<QString, int> rows_; // the list's row of each path, made with the rest; empty when stale
};
