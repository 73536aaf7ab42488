#include "ThumbnailDelegate.h"

#include <QAbstractItemView>
#include <algorithm>
#include <QApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

#include "ScaledRows.h"
#include "ShellControls.h"
#include "ThumbnailMaker.h"

namespace {
constexpr int kMargin = 6;
}

TThumbnailDelegate::TThumbnailDelegate(TPTShellList& list, TThumbnailMaker& maker, QObject* parent)
    : QStyledItemDelegate(parent), list_(list), maker_(maker)
{
}

QSize TThumbnailDelegate::CellSize() const
{
    const int side = maker_.Size();
    return {side + 2 * kMargin, side + 2 * kMargin + list_.fontMetrics().height()};
}

void TThumbnailDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* widget = option.widget;
    QStyle* style = widget ? widget->style() : QApplication::style();
    // The selection and focus frame of the whole cell, without text or icon. Without text or icon
    // the style would highlight only their (empty) rectangles: the whole cell is the item here.
    opt.text.clear();
    opt.icon = QIcon();
    opt.features &= ~(QStyleOptionViewItem::HasDisplay | QStyleOptionViewItem::HasDecoration);
    opt.showDecorationSelected = true;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    const int side = maker_.Size();
    const QRect pictureRect = PictureRect(option.rect);
    const int row = index.row();
    const TThumbnail* thumbnail = maker_.Find(list_.ItemPath(row), list_.ItemModified(row));
    if (thumbnail && !thumbnail->Picture.isNull()) {
        const tqx::PictureSize size = tqx::FitWithin({thumbnail->Picture.width(), thumbnail->Picture.height()}, side);
        const QRect target(pictureRect.left() + (side - size.Width) / 2, pictureRect.top() + (side - size.Height) / 2,
                           size.Width, size.Height);
        painter->drawImage(target, thumbnail->Picture);
    } else if (thumbnail) {
        const QIcon broken = style->standardIcon(QStyle::SP_MessageBoxCritical, nullptr, widget);
        const int iconSide = std::min(side, 48);
        broken.paint(painter, QRect(pictureRect.center() - QPoint(iconSide / 2, iconSide / 2), QSize(iconSide, iconSide)));
    } else {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        painter->drawRect(pictureRect.adjusted(side / 4, side / 4, -side / 4, -side / 4));
        painter->restore();
    }

    const QRect textRect = NameRect(option.rect);
    const QString name = option.fontMetrics.elidedText(index.data(Qt::DisplayRole).toString(), Qt::ElideMiddle,
                                                      textRect.width());
    painter->save();
    painter->setPen(option.palette.color(option.state & QStyle::State_Selected ? QPalette::HighlightedText
                                                                                 : QPalette::Text));
    painter->drawText(textRect, Qt::AlignHCenter | Qt::AlignTop, name);
    painter->restore();
}

QRect TThumbnailDelegate::PictureRect(const QRect& cell) const
{
    const int side = maker_.Size();
    return {cell.left() + (cell.width() - side) / 2, cell.top() + kMargin, side, side};
}

QRect TThumbnailDelegate::NameRect(const QRect& cell) const
{
    const QRect picture = PictureRect(cell);
    return {cell.left() + 2, picture.bottom() + 2, cell.width() - 4, cell.bottom() - picture.bottom() - 2};
}

void TThumbnailDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                              const QModelIndex& /*index*/) const
{
    const QRect name = NameRect(option.rect);
    const int height = std::max(name.height(), editor->sizeHint().height());
    editor->setGeometry(name.left(), option.rect.bottom() - height + 1, name.width(), height);
}

QSize TThumbnailDelegate::sizeHint(const QStyleOptionViewItem& /*option*/, const QModelIndex& /*index*/) const
{
    return CellSize();
}

bool TThumbnailDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                                   const QModelIndex& index)
{
    if (event->type() == QEvent::ToolTip && index.isValid()) {
        const int row = index.row();
        const TThumbnail* thumbnail = maker_.Find(list_.ItemPath(row), list_.ItemModified(row));
        const QString name = list_.ItemFileName(row);
        const QString tip = thumbnail && !thumbnail->Error.isEmpty() ? name + QStringLiteral("\n") + thumbnail->Error
                                                                     : name;
        QToolTip::showText(event->globalPos(), tip, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}
