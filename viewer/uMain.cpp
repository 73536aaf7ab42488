#include "uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QTimer>
#include <QToolButton>

#include <utility>

#include "AlphaPlane.h"
#include "CompareView.h"
#include "DesktopShell.h"
#include "FileNames.h"
#include "FolderConvert.h"
#include "HandlerErrors.h"
#include "OpenFromOutside.h"
#include "PaneSplitter.h"
#include "PixelInspector.h"
#include "Resources.h"
#include "SaveDialog.h"
#include "ShownFile.h"
#include "StartupTrace.h"
#include "StatusTexts.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailMaker.h"
#include "Version.h"
#include "ViewerArguments.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"

namespace {

// Whether the file list would list `path` (an existing file) under the name it is given by: the list's
// filter, and, where names do not tell letter case apart, the name as the folder stores it.
bool ListedName(const QString& path)
{
    const QString name = FileNameOf(path);
    if (!IsPictureName(name))
        return false;
#if defined(_WIN32) || defined(__APPLE__)
    const QStringList stored = QFileInfo(path).dir().entryList({name}, QDir::Files | QDir::Hidden | QDir::System);
    return stored.contains(name);
#else
    return true;
#endif
}

} // namespace

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
{
    InitResources();
    setObjectName(QStringLiteral("frmMain"));

    CreateControls();
    imgMain->installEventFilter(this);

    dlgSave = nullptr; // made on first use: the file dialog is costly to build and rarely needed

    ImageList2 = LoadStatusGlyphs();

    connect(FolderTree1, &TPTShellTree::Change, this, &TfrmMain::FolderTree1Change);
    connect(sbxMain, &TPictureScroller::ZoomChanged, this, &TfrmMain::sbxMainZoomChanged);
    connect(sbxMain, &TPictureScroller::HoverChanged, this, &TfrmMain::InspectAgain);
    connect(sbxMain, &TPictureScroller::DoubleClicked, this, [this] { SetPictureOnly(!PictureOnly()); });

    shownFile_ = new TShownFile(this);
    connect(shownFile_, &TShownFile::ReloadNow, this, &TfrmMain::ReloadShownFile);
    folderConvert_ = new TFolderConvert(*this);

    resize(698, 440);
    setMinimumSize(420, 300);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    FormCreate(arguments);
}

void TfrmMain::CompleteWindow()
{
    if (WindowComplete())
        return;
    CreateChrome();
    connect(PTShellList1, &TPTShellList::SelectItem, this, &TfrmMain::ListView1SelectItem);
    connect(btnSave, &QToolButton::clicked, this, [this] { GuardHandler([this] { ToolButton1Click(); }); });
    connect(btnConfig, &QToolButton::clicked, this, &TfrmMain::btnConfigClick);
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(btnThumbnails, &QToolButton::toggled, this, &TfrmMain::ShowThumbnailView);
    connect(ToolBar->sldThumbnailSize, &QSlider::valueChanged, this,
            [this](int pixels) { SetThumbnailSize(TViewerToolBar::SnappedThumbnailSize(pixels)); });
    connect(stbMain, &TStatusPanels::DrawPanel, this, &TfrmMain::stbMainDrawPanel);
    for (QToolButton* b : {btnRed, btnGreen, btnBlue, btnAlpha})
        connect(b, &QToolButton::toggled, this, &TfrmMain::ChannelButtonToggled);
    connect(btnFit, &QToolButton::toggled, this, &TfrmMain::FitLoadedPicture);

    compare_ = new TCompareView(*imgMain, picture_, *btnCompare, this);
    compare_->StartFolder = [this] { return FolderTree1->CurrentFolder(); };
    connect(compare_, &TCompareView::Message, this, [this](const QString& text) {
        SetPanel(3, text);
        stbMain->setToolTip(text); // whole, where the panel is too narrow for it
    });
    connect(compare_, &TCompareView::Ended, this, [this] {
        SetPanel(3, PanelTexts(shown_)[3]);
        stbMain->setToolTip(QString());
    });
    CreateActions();

    // What was set for the controls before they were made, in the order it came: the settings
    // dialog's thumbnail view, then the window's layout. Then the picture already shown.
    if (const std::optional<bool> on = std::exchange(keptThumbnailView_, std::nullopt))
        ShowThumbnailView(*on);
    const std::optional<TWindowLayout> layout = std::exchange(keptLayout_, std::nullopt);
    if (layout)
        ApplyChromeLayout(*layout);
    ToolBar->ShowZoom(Zoom());
    if (!shown_.Path.isEmpty()) {
        const TShownPicture shown = shown_; // a failure's ClearView forgets shown_
        ShowLoaded(shown);
    }
    // A window on the screen does not show a child it is given; full screen with only the picture
    // shows them when it is left. The panes take the kept sizes again around them.
    Panel2->setVisible(!PictureOnly());
    stbMain->setVisible(!PictureOnly());
    if (layout && !PictureOnly())
        ApplyPaneLayout(*layout);
}

TfrmMain::~TfrmMain()
{
    // The controls go before QObject's own clean-up would end the connection.
    disconnect(qApp, &QApplication::focusChanged, this, &TfrmMain::UpdateActions);
}

void TfrmMain::FormCreate(const QStringList& arguments)
{
    setWindowTitle(QStringLiteral("TQX Viewer %1").arg(QStringLiteral(TQX_VERSION)));
    QGuiApplication::setApplicationDisplayName(windowTitle());

    SetPicture(QImage());
    setAcceptDrops(true);

    HandleCommandLine(arguments);
    StartupTrace::Step("  command line: texture loaded, or the rest of the window");
}

void TfrmMain::FormClose()
{
    BlankBitmap.reset();
}

void TfrmMain::closeEvent(QCloseEvent* event)
{
    FormClose();
    event->accept();
}

QString TfrmMain::SaveName() const
{
    return saveName_;
}

void TfrmMain::SetSettingsDialog(QDialog* dialog)
{
    settingsDialog_ = dialog;
}

void TfrmMain::NavigateStartFolder(const QString& folder)
{
    CompleteWindow();
    PTShellCombo1->Navigate(folder);
}

QString TfrmMain::ShownFolder() const
{
    return FolderTree1->CurrentFolder();
}

bool TfrmMain::OpenedFromCommandLine() const
{
    return !saveName_.isEmpty();
}

void TfrmMain::SetAboutDialog(QDialog* dialog)
{
    aboutDialog_ = dialog;
}

QString TfrmMain::PanelText(int panel) const
{
    return stbMain ? stbMain->PanelText(panel) : QString();
}

double TfrmMain::Zoom() const
{
    return imgMain->Zoom();
}

void TfrmMain::SetPanel(int panel, const QString& text)
{
    if (stbMain) // otherwise CompleteWindow shows the panels of what is shown
        stbMain->SetPanelText(panel, text);
}

void TfrmMain::SetPanels(const std::array<QString, 4>& texts)
{
    for (int panel = 0; panel < 4; ++panel)
        SetPanel(panel, texts[size_t(panel)]);
}

void TfrmMain::ForgetShownPicture()
{
    compare_->End(); // the other picture was compared with the one going
    shown_ = TShownPicture();
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
}

void TfrmMain::SetPicture(QImage picture)
{
    picture_ = std::move(picture);
    imgMain->SetPicture(&picture_);
    UpdateActions();
}

// ---------------------------------------------------------------------------------------------------
// Browsing

void TfrmMain::ListView1SelectItem(int, bool selected)
{
    stbMain->update(); // panel 0 and the texts are drawn only while one item is selected
    if (!selected)
        return;
    const QString path = PTShellList1->SelectedPath();
    if (path.isEmpty() || path == adopting_ || !FileExists(path))
        return;
    const tqx::PictureKind kind = PictureKindOf(path);
    if (kind == tqx::PictureKind::Texture)
        LoadTexture(path);
    else if (kind == tqx::PictureKind::Bitmap)
        LoadBitmapFile(path);
}

void TfrmMain::FolderTree1Change()
{
    // The browser comes to the picture already shown (the tree may take a first folder of its own
    // meanwhile, when it gets the focus).
    if (!adopting_.isEmpty() || !toSelect_.isEmpty())
        return;
    thumbnails_->Cancel(); // the thumbnails of the folder left are not needed any more
    shownFile_->StopWatching();
    ClearView();
}

void TfrmMain::btnConfigClick()
{
    if (settingsDialog_)
        settingsDialog_->exec();
}

void TfrmMain::btnAboutClick()
{
    if (aboutDialog_)
        aboutDialog_->exec();
}

// ---------------------------------------------------------------------------------------------------
// Loading

void TfrmMain::LoadTexture(const QString& path)
{
    CompleteWindow();
    SetPanel(0, QStringLiteral("Loading...")); // the texture's panels 1 to 3 keep their text meanwhile
    ShowLoaded(LoadPicture(path, tqx::PictureKind::Texture));
}

void TfrmMain::LoadBitmapFile(const QString& path)
{
    CompleteWindow();
    SetPanels({QStringLiteral("Loading..."), QString(), QString(), QString()});
    ShowLoaded(LoadPicture(path, tqx::PictureKind::Bitmap));
}

TShownPicture TfrmMain::LoadPicture(const QString& path, tqx::PictureKind kind)
{
    stbMain->repaint();
    ForgetShownPicture();
    // The control keeps its size until the new picture is in, so the scroll position is kept.
    return LoadShownPicture(path, kind, picture_, [this](const TShownPicture& loaded) {
        imgMain->SetPicture(&picture_);
        FitLoadedPicture();
        UpdateActions();
        if (btnAlpha->isChecked())
            MakeAlphaPlane(loaded);
        imgMain->repaint();
    });
}

void TfrmMain::ShowLoaded(const TShownPicture& shown)
{
    if (shown.Failed()) {
        ClearView();
    } else if (shown.Kind == tqx::PictureKind::Texture) {
        saveName_ = BmpNameFor(shown.Path);
        btnSave->setEnabled(true);
    } else {
        btnSave->setEnabled(false); // a BMP leaves the Save name as it was
    }
    shown_ = shown;
    SetPanels(PanelTexts(shown));
    InspectAgain();
    shownFile_->Watch(shown);
}

void TfrmMain::ClearView()
{
    CompleteWindow();
    if (!BlankBitmap)
        BlankBitmap = std::make_unique<QImage>();
    SetPicture(*BlankBitmap);
    ForgetShownPicture();
    saveName_.clear();
    btnSave->setEnabled(false);
    for (int panel : {1, 2, 3, int(TStatusPanels::kInspectorPanel)})
        SetPanel(panel, QString()); // panel 0 keeps its text
    stbMain->update();              // and is drawn only while one item is selected
}

void TfrmMain::stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    FirstPaintSeen();
    DrawPanelGlyph(painter, panel, rect, ImageList2);
    // The texture from the command line is drawn as selected until the list has selected it.
    const bool selected = PTShellList1->SelCount() == 1;
    if (!selected && toSelect_.isEmpty())
        return;
    const QIcon fileIcon = panel == 0 && iconsShown_
                               ? DesktopShell::FileTypeIcon(selected ? PTShellList1->SelectedPath() : toSelect_)
                               : QIcon();
    DrawPanelText(painter, panel, rect, stbMain->PanelText(panel), fileIcon);
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == imgMain && event->type() == QEvent::Paint)
        FirstPaintSeen();
    return QMainWindow::eventFilter(watched, event);
}

void TfrmMain::FirstPaintSeen()
{
    if (iconsRequested_)
        return;
    iconsRequested_ = true;
    imgMain->removeEventFilter(this);
    QTimer::singleShot(0, this, &TfrmMain::AfterFirstPaint);
}

void TfrmMain::AfterFirstPaint()
{
    CompleteWindow();
    if (!toSelect_.isEmpty()) {
        const QString path = std::exchange(toSelect_, QString());
        AdoptInBrowser(path);
    }
    ShowIcons();
    emit FirstPainted();
}

void TfrmMain::AdoptInBrowser(const QString& path)
{
    adopting_ = path;
    SelectInBrowser(*PTShellCombo1, *PTShellList1, path, false);
    adopting_.clear();
    stbMain->update();
}

void TfrmMain::ShowIcons()
{
    iconsShown_ = true;
    FolderTree1->ShowIcons();
    PTShellList1->ShowIcons();
    stbMain->update();
}

// ---------------------------------------------------------------------------------------------------
// Saving

void TfrmMain::ToolButton1Click()
{
    if (saveName_.isEmpty())
        return;
    if (PTShellList1->SelCount() == 0 && toSelect_.isEmpty())
        return;
    if (picture_.width() <= 0)
        return;

    if (!dlgSave)
        dlgSave = MakeSaveDialog(this);
    const std::optional<TSaveTarget> target = AskSaveTarget(*dlgSave, saveName_);
    if (!target)
        return;

    // A failure throws to the application's error box (the click runs under GuardHandler), and
    // leaves the old file (or none) as it was.
    SavePicture(picture_, shown_, *target);
    saveName_ = target->Path;
}

// ---------------------------------------------------------------------------------------------------
// Command line and drops

void TfrmMain::HandleCommandLine(const QStringList& arguments)
{
    const TViewerArguments parsed = ParseViewerArguments(arguments);
    const bool exists = !parsed.File.isEmpty() && FileExists(parsed.File);
    // A texture the list would select is loaded at once, by the path the list would give it, and
    // the browser goes to it after the first paint: the picture does not wait for the folders to be
    // read and watched. The settings dialog sees the Save name as before.
    const QString path = exists ? QDir::cleanPath(QFileInfo(parsed.File).absoluteFilePath()) : QString();
    const bool texture = exists && PictureKindOf(path) == tqx::PictureKind::Texture && ListedName(path);
    if (texture && parsed.CompareWith.isEmpty() && LoadFirstPicture(path)) {
        toSelect_ = path; // the window's first frame is the picture: the rest comes after it
        return;
    }
    CompleteWindow();
    if (texture) {
        if (shown_.Path != path) // a first load that failed is shown already, by CompleteWindow
            LoadTexture(path);
        if (saveName_.isEmpty())
            AdoptInBrowser(path); // failed: selected now, with its error, as the list would
        else
            toSelect_ = path;
    } else if (exists) {
        SelectInBrowser(*PTShellCombo1, *PTShellList1, parsed.File, false);
    }
    if (!parsed.CompareWith.isEmpty())
        compare_->CompareWith(parsed.CompareWith);
}

bool TfrmMain::LoadFirstPicture(const QString& path)
{
    shown_ = LoadShownPicture(path, tqx::PictureKind::Texture, picture_,
                              [this](const TShownPicture&) { imgMain->SetPicture(&picture_); });
    if (shown_.Failed())
        return false; // CompleteWindow shows the failure
    saveName_ = BmpNameFor(shown_.Path);
    return true;
}

void TfrmMain::WMDropFiles(const QStringList& paths)
{
    CompleteWindow();
    const qsizetype chosen = DropChoice(paths, FileExists);
    if (chosen >= 0)
        SelectInBrowser(*PTShellCombo1, *PTShellList1, paths[chosen], true);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    if (!LocalFiles(*event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    event->acceptProposedAction();
    WMDropFiles(LocalFiles(*event->mimeData()));
}

// ---------------------------------------------------------------------------------------------------
// Thumbnail view

void TfrmMain::ShowThumbnailView(bool on)
{
    if (!WindowComplete()) {
        keptThumbnailView_ = on;
        return;
    }
    if (btnThumbnails->isChecked() != on)
        btnThumbnails->setChecked(on); // comes back here through toggled
    PTShellList1->SetThumbnailView(on);
    ToolBar->ShowThumbnailSize(on);
    Splitter1->SetListSharing(on);
    if (!on)
        thumbnails_->Cancel();
}

bool TfrmMain::ThumbnailViewShown() const
{
    if (!WindowComplete())
        return keptThumbnailView_.value_or(false);
    return PTShellList1->IsThumbnailView();
}

void TfrmMain::SetThumbnailSize(int pixels)
{
    thumbnails_->SetSize(pixels);
    ToolBar->SetThumbnailSize(thumbnails_->Size());
    PTShellList1->ThumbnailGrid()->setGridSize(thumbnailDelegate_->CellSize());
    PTShellList1->ThumbnailGrid()->viewport()->update();
}

// ---------------------------------------------------------------------------------------------------
// Pixel inspector, channel views, live reload

void TfrmMain::FitLoadedPicture()
{
    if (btnFit->isChecked())
        sbxMain->FitZoom(picture_);
}

void TfrmMain::sbxMainZoomChanged(double zoom)
{
    if (ToolBar) // otherwise CompleteWindow shows it
        ToolBar->ShowZoom(zoom);
    InspectAgain();
}

// The inspector's text for the picture pixel under the mouse's last position, or none.
void TfrmMain::InspectAgain()
{
    const std::optional<QPoint> point = sbxMain->HoveredPoint();
    SetPanel(TStatusPanels::kInspectorPanel,
             point && !picture_.isNull() ? InspectorText(picture_, shown_, *point) : QString());
}

void TfrmMain::ChannelButtonToggled()
{
    const TChannelView view = ToolBar->ChannelView();
    if (view.Alpha && alphaPlane_.isNull())
        MakeAlphaPlane(shown_);
    imgMain->SetChannelView(view);
}

// The shown texture's top bits for the alpha views, or none (everything opaque).
void TfrmMain::MakeAlphaPlane(const TShownPicture& shown)
{
    alphaPlane_ = ReadShownAlphaPlane(shown);
    imgMain->SetAlphaPlane(alphaPlane_.isNull() ? nullptr : &alphaPlane_);
}

void TfrmMain::ReloadShownFile()
{
    QScrollBar* h = sbxMain->horizontalScrollBar();
    QScrollBar* v = sbxMain->verticalScrollBar();
    const int x = h->value();
    const int y = v->value();
    const QString path = shownFile_->Path();
    if (shownFile_->Kind() == tqx::PictureKind::Texture)
        LoadTexture(path);
    else
        LoadBitmapFile(path);
    h->setValue(x);
    v->setValue(y);
    // Rewritten in place, the file is not reported by its folder: its row is read again here.
    PTShellList1->RefreshItem(FileNameOf(path));
}
