#pragma once

// Keeps the whole folder of the file list queued for thumbnails while the grid shows it: once the
// list was read again, the grid was shown or the thumbnail size changed, the grid's next paint asks
// for the cells in view, and right after it the rest of the folder is queued behind them.

#include <QObject>

class TPTShellList;
class TThumbnailMaker;

class TThumbnailFeeder : public QObject {
    Q_OBJECT
public:
    TThumbnailFeeder(TPTShellList& list, TThumbnailMaker& maker, QObject* parent = nullptr);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void QueueRest();

    TPTShellList& list_;
    TThumbnailMaker& maker_;
    bool due_ = true;   // the rest is to be queued after the next paint
    int queuedSize_ = 0; // the thumbnail size it was queued for
};
