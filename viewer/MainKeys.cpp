#include "MainKeys.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

#include "CompareView.h"
#include "KeyCommands.h"
#include "PictureScroller.h"
#include "PictureView.h"
#include "Resources.h"
#include "ShellControls.h"
#include "ViewerToolBar.h"

namespace {

QAction* WindowKey(QWidget& window, QKeySequence key)
{
    return AddKeyCommand(&window, Qt::WindowShortcut, {key});
}

} // namespace

TMainKeys::TMainKeys(QWidget& window, const TKeyTargets& targets)
    : Close(WindowKey(window, QKeySequence(Qt::Key_Escape))),
      FullScreen(WindowKey(window, QKeySequence(Qt::Key_F11))),
      ConvertFolder(WindowKey(window, QKeySequence(Qt::ControlModifier | Qt::Key_E))),
      Larger(AddKeyCommand(targets.List.ThumbnailGrid(), Qt::WidgetShortcut,
                           {QKeySequence(Qt::ControlModifier | Qt::Key_Plus),
                            QKeySequence(Qt::ControlModifier | Qt::Key_Equal),
                            QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Plus)})),
      Smaller(AddKeyCommand(targets.List.ThumbnailGrid(), Qt::WidgetShortcut,
                            {QKeySequence(Qt::ControlModifier | Qt::Key_Minus)})),
      targets_(targets)
{
    TPictureScroller* pane = &targets.Pane;
    TViewerToolBar* tools = &targets.Tools;
    TCompareView* compare = &targets.Compare;
    const QImage* picture = &targets.Picture;
    // On the picture pane: acting while its picture control has the focus (Update).
    auto onPicture = [&](const QList<QKeySequence>& keys, auto handler) {
        QAction* action = AddKeyCommand(pane, Qt::WidgetWithChildrenShortcut, keys);
        connect(action, &QAction::triggered, this, handler);
        pictureActions_.push_back(action);
    };
    onPicture(ZoomInKeys(), [pane] { pane->ZoomAroundCentre(pane->Image()->Zoom() * 2.0); });
    onPicture(PictureKeys({Qt::Key_Minus}), [pane] { pane->ZoomAroundCentre(pane->Image()->Zoom() / 2.0); });
    onPicture(PictureKeys({Qt::Key_0}), [pane] { pane->ZoomAroundCentre(1.0); });
    onPicture(PictureKeys({Qt::Key_F}), [pane, picture] { pane->FitZoom(*picture); });
    onPicture(PictureKeys({Qt::Key_1}), [tools] { tools->btnRed->toggle(); });
    onPicture(PictureKeys({Qt::Key_2}), [tools] { tools->btnGreen->toggle(); });
    onPicture(PictureKeys({Qt::Key_3}), [tools] { tools->btnBlue->toggle(); });
    onPicture(PictureKeys({Qt::Key_4}), [tools] { tools->btnAlpha->toggle(); });
    onPicture(PictureKeys({Qt::Key_X}), [compare] { compare->Flip(); });
    onPicture(PictureKeys({Qt::Key_D}), [compare] { compare->ToggleDifference(); });
    onPicture(PictureKeys({Qt::Key_S}), [compare] { compare->SetMode(TCompareMode::Split); });
    onPicture(PictureKeys({Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Right}), [this] { BrowseList(1); });
    onPicture(PictureKeys({Qt::Key_PageUp, Qt::Key_Backspace, Qt::Key_Left}), [this] { BrowseList(-1); });
    // Anywhere in the window.
    copy_ = AddKeyCommand(&window, Qt::WindowShortcut, QKeySequence::keyBindings(QKeySequence::Copy));
    connect(copy_, &QAction::triggered, this, [picture] { QGuiApplication::clipboard()->setImage(*picture); });
    connect(WindowKey(window, QKeySequence(Qt::ControlModifier | Qt::Key_T)), &QAction::triggered, this,
            [tools] { tools->btnThumbnails->toggle(); });
    connect(WindowKey(window, QKeySequence(Qt::ControlModifier | Qt::Key_K)), &QAction::triggered, this,
            [tools] { tools->btnCompare->toggle(); });
    ConvertFolder->setText(QStringLiteral("&Convert Folder\u2026"));
    ConvertFolder->setIcon(ArtworkIcon(u"glyphs/convert-folder"));
    targets.List.AddFolderAction(ConvertFolder);
    // A popup open takes the window's shortcuts away by itself; the focus decides the rest.
    connect(qApp, &QApplication::focusChanged, this, &TMainKeys::Update);
    Update();
}

void TMainKeys::Update()
{
    const QWidget* focus = QApplication::focusWidget();
    const bool onPicture = focus == targets_.Pane.Image();
    for (QAction* action : pictureActions_)
        action->setEnabled(onPicture);
    const bool editing = targets_.List.IsEditing() || qobject_cast<const QLineEdit*>(focus);
    copy_->setEnabled(!editing && !targets_.Picture.isNull());
    Close->setEnabled(!targets_.List.IsEditing());
}

void TMainKeys::BrowseList(int step)
{
    TPTShellList& list = targets_.List;
    const int count = list.ItemCount();
    if (count == 0)
        return;
    const int current = list.SelectedIndex();
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : current + step;
    if (next < 0 || next >= count)
        return;
    list.SetItemSelected(next, true); // the list's selection event loads it
}
