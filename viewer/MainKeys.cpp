// The main window's keyboard commands: which keys do what, and where they act.
#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QIcon>
#include <QLineEdit>
#include <QListView>
#include <QToolButton>

#include "CompareView.h"
#include "FolderConvert.h"
#include "KeyCommands.h"
#include "Resources.h"
#include "ThumbnailMaker.h"
#include "ViewerWidgets.h"

void TfrmMain::CreateActions()
{
    auto add = [this](QWidget* owner, Qt::ShortcutContext context, const QList<QKeySequence>& keys, auto handler) {
        QAction* action = AddKeyCommand(owner, context, keys);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // On the picture pane: acting while its picture control has the focus (UpdateActions).
    auto picture = [&](const QList<QKeySequence>& keys, auto handler) {
        pictureActions_.push_back(add(sbxMain, Qt::WidgetWithChildrenShortcut, keys, handler));
    };
    picture(ZoomInKeys(), [this] { sbxMain->ZoomAroundCentre(Zoom() * 2.0); });
    picture(PictureKeys({Qt::Key_Minus}), [this] { sbxMain->ZoomAroundCentre(Zoom() / 2.0); });
    picture(PictureKeys({Qt::Key_0}), [this] { sbxMain->ZoomAroundCentre(1.0); });
    picture(PictureKeys({Qt::Key_F}), [this] { sbxMain->FitZoom(picture_); });
    picture(PictureKeys({Qt::Key_1}), [this] { btnRed->toggle(); });
    picture(PictureKeys({Qt::Key_2}), [this] { btnGreen->toggle(); });
    picture(PictureKeys({Qt::Key_3}), [this] { btnBlue->toggle(); });
    picture(PictureKeys({Qt::Key_4}), [this] { btnAlpha->toggle(); });
    picture(PictureKeys({Qt::Key_X}), [this] { compare_->Flip(); });
    picture(PictureKeys({Qt::Key_D}), [this] { compare_->ToggleDifference(); });
    picture(PictureKeys({Qt::Key_S}), [this] { compare_->SetMode(TCompareMode::Split); });
    picture(PictureKeys({Qt::Key_PageDown, Qt::Key_Space, Qt::Key_Right}), [this] { BrowseList(1); });
    picture(PictureKeys({Qt::Key_PageUp, Qt::Key_Backspace, Qt::Key_Left}), [this] { BrowseList(-1); });
    // Anywhere in the window.
    actCopy_ = add(this, Qt::WindowShortcut, QKeySequence::keyBindings(QKeySequence::Copy), &TfrmMain::CopyPicture);
    actClose_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::Key_Escape)}, &TfrmMain::EscapePressed);
    actFullScreen_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::Key_F11)}, [this] { SetPictureOnly(!PictureOnly()); });
    actThumbnails_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::ControlModifier | Qt::Key_T)},
                         [this] { btnThumbnails->toggle(); });
    add(this, Qt::WindowShortcut, {QKeySequence(Qt::ControlModifier | Qt::Key_K)}, [this] { btnCompare->toggle(); });
    actConvertFolder = add(this, Qt::WindowShortcut, {QKeySequence(Qt::ControlModifier | Qt::Key_E)},
                           [this] { folderConvert_->Run(FolderTree1->CurrentFolder()); });
    actConvertFolder->setText(QStringLiteral("&Convert Folder\u2026"));
    actConvertFolder->setIcon(ArtworkIcon(u"glyphs/convert-folder"));
    PTShellList1->AddFolderAction(actConvertFolder);
    // On the thumbnail grid: its size.
    QListView* grid = PTShellList1->ThumbnailGrid();
    add(grid, Qt::WidgetShortcut,
        {QKeySequence(Qt::ControlModifier | Qt::Key_Plus), QKeySequence(Qt::ControlModifier | Qt::Key_Equal),
         QKeySequence(Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Plus)},
        [this] { SetThumbnailSize(thumbnails_->Size() + 32); });
    add(grid, Qt::WidgetShortcut, {QKeySequence(Qt::ControlModifier | Qt::Key_Minus)},
        [this] { SetThumbnailSize(thumbnails_->Size() - 32); });
    // A popup open takes the window's shortcuts away by itself; the focus decides the rest.
    connect(qApp, &QApplication::focusChanged, this, &TfrmMain::UpdateActions);
    UpdateActions();
}

void TfrmMain::UpdateActions()
{
    if (!actCopy_)
        return; // made with the rest of the window
    const QWidget* focus = QApplication::focusWidget();
    const bool onPicture = focus == imgMain;
    for (QAction* action : pictureActions_)
        action->setEnabled(onPicture);
    const bool editing = PTShellList1->IsEditing() || qobject_cast<const QLineEdit*>(focus);
    actCopy_->setEnabled(!editing && !picture_.isNull());
    actClose_->setEnabled(!PTShellList1->IsEditing());
}

void TfrmMain::BrowseList(int step)
{
    const int count = PTShellList1->ItemCount();
    if (count == 0)
        return;
    const int current = PTShellList1->SelectedIndex();
    const int next = current < 0 ? (step > 0 ? 0 : count - 1) : current + step;
    if (next < 0 || next >= count)
        return;
    PTShellList1->SetItemSelected(next, true); // the list's selection event loads it
}

void TfrmMain::EscapePressed()
{
    if (PictureOnly())
        SetPictureOnly(false);
    else
        close();
}

void TfrmMain::CopyPicture()
{
    QGuiApplication::clipboard()->setImage(picture_);
}
