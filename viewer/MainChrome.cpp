#include "MainChrome.h"

#include <QAction>
#include <QHeaderView>
#include <QListView>
#include <QMainWindow>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

#include "AlphaPlane.h"
#include "CompareView.h"
#include "FileNames.h"
#include "PaneSplitter.h"
#include "PictureScroller.h"
#include "PixelInspector.h"
#include "ShellControls.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailFeeder.h"
#include "ThumbnailMaker.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"

namespace {

template <class T>
T* Named(T* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

} // namespace

TMainChrome::TMainChrome(const TChromeParts& parts, const TChromeSettings& settings)
    : ToolBar(new TViewerToolBar(&parts.Panel2)),
      PTShellList1(Named(new TPTShellList(&parts.Panel2), "PTShellList1")),
      stbMain(Named(new TStatusPanels(&parts.Window), "stbMain")),
      PTShellCombo1(Named(new TPTShellCombo(&parts.Window), "PTShellCombo1")),
      Thumbnails(new TThumbnailMaker(&parts.Window)),
      Compare(new TCompareView(*parts.Pane.Image(), parts.Picture, *ToolBar->btnCompare, &parts.Window)),
      Keys(parts.Window, {parts.Pane, parts.Picture, *ToolBar, *Compare, *PTShellList1}),
      splitter_(parts.Splitter),
      pane_(parts.Pane),
      picture_(parts.Picture),
      shown_(parts.Shown),
      delegate_(new TThumbnailDelegate(*PTShellList1, *Thumbnails, &parts.Window))
{
    auto* panel2Layout = static_cast<QVBoxLayout*>(parts.Panel2.layout());
    panel2Layout->addWidget(ToolBar);
    panel2Layout->addWidget(PTShellList1);
    PTShellList1->SetFileFilter([](const QString& name) { return IsPictureName(name); });
    PTShellList1->ThumbnailGrid()->setItemDelegate(delegate_);
    PTShellList1->ThumbnailGrid()->setGridSize(delegate_->CellSize());
    new TThumbnailFeeder(*PTShellList1, *Thumbnails, Thumbnails); // the cells repainted, the rest of the folder queued
    parts.Window.setStatusBar(stbMain);
    PTShellCombo1->hide();
    PTShellCombo1->SetShellTree(&parts.Tree);
    parts.Tree.SetShellList(PTShellList1);
    TPTShellTree* tree = &parts.Tree;
    Compare->StartFolder = [tree] { return tree->CurrentFolder(); };

    connect(ToolBar->btnThumbnails, &QToolButton::toggled, this, &TMainChrome::ShowThumbnailView);
    connect(ToolBar->sldThumbnailSize, &QSlider::valueChanged, this,
            [this](int pixels) { SetThumbnailSize(TViewerToolBar::SnappedThumbnailSize(pixels)); });
    connect(Keys.Larger, &QAction::triggered, this, [this] { SetThumbnailSize(Thumbnails->Size() + 32); });
    connect(Keys.Smaller, &QAction::triggered, this, [this] { SetThumbnailSize(Thumbnails->Size() - 32); });
    for (QToolButton* b : {ToolBar->btnRed, ToolBar->btnGreen, ToolBar->btnBlue, ToolBar->btnAlpha})
        connect(b, &QToolButton::toggled, this, &TMainChrome::ChannelButtonToggled);
    connect(ToolBar->btnFit, &QToolButton::toggled, this, &TMainChrome::FitPicture);
    connect(&pane_, &TPictureScroller::ZoomChanged, this, [this](double zoom) {
        ToolBar->ShowZoom(zoom);
        InspectAgain();
    });
    connect(&pane_, &TPictureScroller::HoverChanged, this, &TMainChrome::InspectAgain);
    ToolBar->ShowZoom(parts.Pane.Image()->Zoom());

    // In the order they came: the settings dialog's thumbnail view, then the window's layout.
    if (settings.ThumbnailView)
        ShowThumbnailView(*settings.ThumbnailView);
    if (settings.Layout)
        ApplyLayout(*settings.Layout);
}

TMainChrome::~TMainChrome() = default;

void TMainChrome::ShowThumbnailView(bool on)
{
    if (ToolBar->btnThumbnails->isChecked() != on)
        ToolBar->btnThumbnails->setChecked(on); // comes back here through toggled
    PTShellList1->SetThumbnailView(on);
    ToolBar->ShowThumbnailSize(on);
    splitter_.SetListSharing(on);
    if (!on)
        Thumbnails->Cancel();
}

bool TMainChrome::ThumbnailViewShown() const
{
    return PTShellList1->IsThumbnailView();
}

void TMainChrome::SetThumbnailSize(int pixels)
{
    Thumbnails->SetSize(pixels);
    ToolBar->SetThumbnailSize(Thumbnails->Size());
    PTShellList1->ThumbnailGrid()->setGridSize(delegate_->CellSize());
    PTShellList1->ThumbnailGrid()->viewport()->update();
}

void TMainChrome::ApplyLayout(const TWindowLayout& layout)
{
    QHeaderView* columns = PTShellList1->header();
    for (int i = 0; i < std::min<int>(int(layout.ColumnWidths.size()), columns->count()); ++i)
        columns->resizeSection(i, layout.ColumnWidths[i]);
    if (layout.ThumbnailSize)
        SetThumbnailSize(TViewerToolBar::SnappedThumbnailSize(*layout.ThumbnailSize));
    ToolBar->btnFit->setChecked(layout.FitPictures);
}

void TMainChrome::ReadLayout(TWindowLayout& layout) const
{
    layout.ColumnWidths.clear();
    const QHeaderView* columns = PTShellList1->header();
    for (int i = 0; i + 1 < columns->count(); ++i) // the last one stretches to the list's edge
        layout.ColumnWidths.push_back(columns->sectionSize(i));
    layout.ThumbnailSize = Thumbnails->Size();
    layout.FitPictures = ToolBar->btnFit->isChecked();
}

void TMainChrome::PictureIn()
{
    FitPicture();
    Keys.Update();
    if (ToolBar->btnAlpha->isChecked())
        MakeAlphaPlane();
}

void TMainChrome::ForgetPicture()
{
    Compare->End(); // the other picture was compared with the one going
    alphaPlane_ = QImage();
    pane_.Image()->SetAlphaPlane(nullptr);
}

void TMainChrome::FitPicture()
{
    if (ToolBar->btnFit->isChecked())
        pane_.FitZoom(picture_);
}

// The inspector's text for the picture pixel under the mouse's last position, or none.
void TMainChrome::InspectAgain()
{
    const std::optional<QPoint> point = pane_.HoveredPoint();
    stbMain->SetPanelText(TStatusPanels::kInspectorPanel,
                          point && !picture_.isNull() ? InspectorText(picture_, shown_, *point) : QString());
}

void TMainChrome::ChannelButtonToggled()
{
    const TChannelView view = ToolBar->ChannelView();
    if (view.Alpha && alphaPlane_.isNull())
        MakeAlphaPlane();
    pane_.Image()->SetChannelView(view);
}

// The shown texture's top bits for the alpha views, or none (everything opaque).
void TMainChrome::MakeAlphaPlane()
{
    alphaPlane_ = ReadShownAlphaPlane(shown_);
    pane_.Image()->SetAlphaPlane(alphaPlane_.isNull() ? nullptr : &alphaPlane_);
}
