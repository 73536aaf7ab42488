#pragma once

// How the file list's thumbnail grid draws an item: its thumbnail (made in the background by a
// TThumbnailMaker, a placeholder until then, a broken-file icon for a file that cannot be read) with
// the name under it, where a rename edits it. A broken file's tooltip is the loader's error text.

#include <QStyledItemDelegate>

class TPTShellList;
class TThumbnailMaker;

class TThumbnailDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    TThumbnailDelegate(TPTShellList& list, TThumbnailMaker& maker, QObject* parent = nullptr);

    // The grid cell of the maker's thumbnail size.
    QSize CellSize() const;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // A rename's editor takes the name's place under the picture.
    void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

private:
    QRect PictureRect(const QRect& cell) const;
    QRect NameRect(const QRect& cell) const;

    TPTShellList& list_;
    TThumbnailMaker& maker_;
};
