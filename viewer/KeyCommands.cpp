#include "KeyCommands.h"

#include <QAction>
#include <QWidget>

QAction* AddKeyCommand(QWidget* owner, Qt::ShortcutContext context, const QList<QKeySequence>& keys)
{
    auto* action = new QAction(owner);
    action->setShortcuts(keys);
    action->setShortcutContext(context);
    owner->addAction(action);
    return action;
}

QList<QKeySequence> PictureKeys(std::initializer_list<Qt::Key> keys)
{
    QList<QKeySequence> sequences;
    for (const Qt::Key key : keys)
        sequences << QKeySequence(key) << QKeySequence(Qt::ShiftModifier | key);
    return sequences;
}

QList<QKeySequence> ZoomInKeys()
{
    return PictureKeys({Qt::Key_Plus}) << QKeySequence(Qt::Key_Equal);
}
