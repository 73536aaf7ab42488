#include "PaneSplitter.h"

#include <QResizeEvent>

#include <algorithm>
#include <cmath>

int SharedListHeight(int list, int oldTotal, int newTotal, bool sharing, int pictureMinimum)
{
    if (!sharing || newTotal <= oldTotal)
        return list;
    const int wanted = int(std::lround(newTotal * TPaneSplitter::kListShare));
    return std::max(list, std::min(wanted, newTotal - pictureMinimum));
}

TPaneSplitter::TPaneSplitter(QWidget* parent)
    : QSplitter(Qt::Vertical, parent)
{
}

int TPaneSplitter::Total() const
{
    const QList<int> s = sizes();
    return s.size() == 2 ? s[0] + s[1] : 0;
}

void TPaneSplitter::SetListSharing(bool on)
{
    if (on == sharing_)
        return;
    sharing_ = on;
    if (on) {
        before_ = sizes();
        if (isVisible())
            Share(0, Total());
        shared_ = sizes();
    } else if (!before_.isEmpty() && sizes() == shared_ && Total() == before_.value(0) + before_.value(1)) {
        setSizes(before_);
    }
}

void TPaneSplitter::resizeEvent(QResizeEvent* event)
{
    const int before = Total();
    QSplitter::resizeEvent(event); // the list keeps its height (stretch 0), the picture takes the rest
    if (sharing_ && event->oldSize().isValid())
        Share(before, Total());
}

void TPaneSplitter::Share(int oldTotal, int total)
{
    const QList<int> s = sizes();
    if (s.size() != 2 || count() != 2)
        return;
    const int list = SharedListHeight(s[1], oldTotal, total, sharing_, widget(0)->minimumHeight());
    if (list != s[1])
        setSizes({total - list, list});
    shared_ = sizes();
}
