#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QClipboard>
#include <QFileDialog>
#include <QLineEdit>
#include <QListView>
#include <QScreen>
#include <QScrollBar>
#include <QSlider>
#include <QSplitter>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>


#include "AlphaPlane.h"
#include "DesktopShell.h"
#include "FileNames.h"
#include "HandlerErrors.h"
#include "KeyCommands.h"
#include "OpenFromOutside.h"
#include "PixelInspector.h"
#include "PictureFile.h"
#include "Resources.h"
#include "SaveDialog.h"
#include "ShownFile.h"
#include "StartupTrace.h"
#include "StatusTexts.h"
#include "ThumbnailDelegate.h"
#include "ThumbnailFeeder.h"
#include "ThumbnailMaker.h"
#include "Version.h"
#include "ViewerToolBar.h"
#include "ViewerWidgets.h"

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent)
{
    InitResources();
    setObjectName(QStringLiteral("frmMain"));

    // Folder tree | splitter | Panel1 (picture pane over Panel2 with the toolbar and the file list).
    splMain = new QSplitter(Qt::Horizontal, this);
    splMain->setObjectName(QStringLiteral("splMain"));
    splMain->setHandleWidth(3);
    splMain->setChildrenCollapsible(false);

    FolderTree1 = new TPTShellTree(splMain);
    FolderTree1->setObjectName(QStringLiteral("FolderTree1"));
    FolderTree1->setMinimumWidth(80);
    StartupTrace::Step("  folder tree (style, file-system model)");

    Panel1 = new QWidget(splMain);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    auto* panel1Layout = new QVBoxLayout(Panel1);
    panel1Layout->setContentsMargins(0, 0, 0, 0);

    Splitter1 = new QSplitter(Qt::Vertical, Panel1);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setHandleWidth(3);
    Splitter1->setChildrenCollapsible(false);
    panel1Layout->addWidget(Splitter1);

    sbxMain = new TPictureScroller(Splitter1);
    sbxMain->setObjectName(QStringLiteral("sbxMain"));
    sbxMain->setMinimumHeight(40);
    imgMain = sbxMain->Image();

    Panel2 = new QWidget(Splitter1);
    Panel2->setObjectName(QStringLiteral("Panel2"));
    Panel2->setMinimumHeight(80);
    auto* panel2Layout = new QVBoxLayout(Panel2);
    panel2Layout->setContentsMargins(0, 0, 0, 0);
    panel2Layout->setSpacing(0);

    ToolBar = new TViewerToolBar(Panel2);
    btnSave = ToolBar->btnSave;
    btnConfig = ToolBar->btnConfig;
    btnAbout = ToolBar->btnAbout;
    btnThumbnails = ToolBar->btnThumbnails;
    btnRed = ToolBar->btnRed;
    btnGreen = ToolBar->btnGreen;
    btnBlue = ToolBar->btnBlue;
    btnAlpha = ToolBar->btnAlpha;
    lblZoom = ToolBar->lblZoom;
    panel2Layout->addWidget(ToolBar);
    StartupTrace::Step("  picture pane, tool bar");

    PTShellList1 = new TPTShellList(Panel2);
    PTShellList1->setObjectName(QStringLiteral("PTShellList1"));
    PTShellList1->SetFileFilter([](const QString& name) { return IsPictureName(name); });
    panel2Layout->addWidget(PTShellList1);
    thumbnails_ = new TThumbnailMaker(this);
    thumbnailDelegate_ = new TThumbnailDelegate(*PTShellList1, *thumbnails_, this);
    PTShellList1->ThumbnailGrid()->setItemDelegate(thumbnailDelegate_);
    PTShellList1->ThumbnailGrid()->setGridSize(thumbnailDelegate_->CellSize());
    new TThumbnailFeeder(*PTShellList1, *thumbnails_, thumbnails_); // the cells repainted, the rest of the folder queued
    StartupTrace::Step("  file list, thumbnail maker");

    Splitter1->addWidget(sbxMain);
    Splitter1->addWidget(Panel2);
    Splitter1->setStretchFactor(0, 1);
    Splitter1->setStretchFactor(1, 0);
    Splitter1->setSizes({257, 159});

    splMain->addWidget(FolderTree1);
    splMain->addWidget(Panel1);
    splMain->setStretchFactor(0, 0);
    splMain->setStretchFactor(1, 1);
    splMain->setSizes({177, 518});
    setCentralWidget(splMain);

    stbMain = new TStatusPanels(this);
    stbMain->setObjectName(QStringLiteral("stbMain"));
    setStatusBar(stbMain);

    PTShellCombo1 = new TPTShellCombo(this);
    PTShellCombo1->setObjectName(QStringLiteral("PTShellCombo1"));
    PTShellCombo1->hide();
    PTShellCombo1->SetShellTree(FolderTree1);
    FolderTree1->SetShellList(PTShellList1);

    dlgSave = nullptr; // made on first use: the file dialog is costly to build and rarely needed

    ImageList2 = LoadStatusGlyphs();

    connect(PTShellList1, &TPTShellList::SelectItem, this, &TfrmMain::ListView1SelectItem);
    connect(FolderTree1, &TPTShellTree::Change, this, &TfrmMain::FolderTree1Change);
    connect(btnSave, &QToolButton::clicked, this, [this] { GuardHandler([this] { ToolButton1Click(); }); });
    connect(btnConfig, &QToolButton::clicked, this, &TfrmMain::btnConfigClick);
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(btnThumbnails, &QToolButton::toggled, this, &TfrmMain::ShowThumbnailView);
    connect(ToolBar->sldThumbnailSize, &QSlider::valueChanged, this,
            [this](int pixels) { SetThumbnailSize(TViewerToolBar::SnappedThumbnailSize(pixels)); });
    connect(stbMain, &TStatusPanels::DrawPanel, this, &TfrmMain::stbMainDrawPanel);
    for (QToolButton* b : {btnRed, btnGreen, btnBlue, btnAlpha})
        connect(b, &QToolButton::toggled, this, &TfrmMain::ChannelButtonToggled);
    connect(sbxMain, &TPictureScroller::ZoomChanged, this, &TfrmMain::sbxMainZoomChanged);
    connect(sbxMain, &TPictureScroller::HoverChanged, this, &TfrmMain::InspectAgain);

    shownFile_ = new TShownFile(this);
    connect(shownFile_, &TShownFile::ReloadNow, this, &TfrmMain::ReloadShownFile);
    CreateActions();

    resize(698, 440);
    setMinimumSize(420, 300);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    StartupTrace::Step("  status bar, actions, layout");
    FormCreate(arguments);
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
    StartupTrace::Step("  command line: folder read, texture loaded");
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
    return stbMain->PanelText(panel);
}

double TfrmMain::Zoom() const
{
    return imgMain->Zoom();
}

void TfrmMain::SetPanel(int panel, const QString& text)
{
    stbMain->SetPanelText(panel, text);
}

void TfrmMain::SetPanels(const std::array<QString, 4>& texts)
{
    for (int panel = 0; panel < 4; ++panel)
        SetPanel(panel, texts[size_t(panel)]);
}

void TfrmMain::ForgetShownPicture()
{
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
    if (path.isEmpty() || !FileExists(path))
        return;
    const tqx::PictureKind kind = PictureKindOf(path);
    if (kind == tqx::PictureKind::Texture)
        LoadTexture(path);
    else if (kind == tqx::PictureKind::Bitmap)
        LoadBitmapFile(path);
}

void TfrmMain::FolderTree1Change()
{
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
    SetPanel(0, QStringLiteral("Loading...")); // the texture's panels 1 to 3 keep their text meanwhile
    ShowLoaded(LoadPicture(path, tqx::PictureKind::Texture));
}

void TfrmMain::LoadBitmapFile(const QString& path)
{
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
    // The status bar is painted with the whole window: once that first paint is on its way to the
    // screen, the next turn of the event loop gives the browser and this panel their icons.
    if (!iconsRequested_) {
        iconsRequested_ = true;
        QTimer::singleShot(0, this, &TfrmMain::ShowIcons);
    }
    DrawPanelGlyph(painter, panel, rect, ImageList2);
    if (PTShellList1->SelCount() != 1)
        return;
    const QIcon fileIcon =
        panel == 0 && iconsShown_ ? DesktopShell::FileTypeIcon(PTShellList1->SelectedPath()) : QIcon();
    DrawPanelText(painter, panel, rect, stbMain->PanelText(panel), fileIcon);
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
    if (PTShellList1->SelCount() == 0)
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
    SavePicture(picture_, *target);
    saveName_ = target->Path;
}

// ---------------------------------------------------------------------------------------------------
// Command line and drops

void TfrmMain::HandleCommandLine(const QStringList& arguments)
{
    if (!arguments.isEmpty() && FileExists(arguments.front()))
        SelectInBrowser(*PTShellCombo1, *PTShellList1, arguments.front(), false);
}

void TfrmMain::WMDropFiles(const QStringList& paths)
{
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
    if (btnThumbnails->isChecked() != on)
        btnThumbnails->setChecked(on); // comes back here through toggled
    PTShellList1->SetThumbnailView(on);
    ToolBar->ShowThumbnailSize(on);
    if (!on)
        thumbnails_->Cancel();
}

bool TfrmMain::ThumbnailViewShown() const
{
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
// Keyboard commands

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
    picture(PictureKeys({Qt::Key_PageDown, Qt::Key_Space}), [this] { BrowseList(1); });
    picture(PictureKeys({Qt::Key_PageUp, Qt::Key_Backspace}), [this] { BrowseList(-1); });
    // Anywhere in the window.
    actCopy_ = add(this, Qt::WindowShortcut, QKeySequence::keyBindings(QKeySequence::Copy), &TfrmMain::CopyPicture);
    actClose_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::Key_Escape)}, &QWidget::close);
    actThumbnails_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::ControlModifier | Qt::Key_T)},
                         [this] { btnThumbnails->toggle(); });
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
    const QWidget* focus = QApplication::focusWidget();
    const bool onPicture = focus == imgMain;
    for (QAction* action : pictureActions_)
        action->setEnabled(onPicture);
    const bool editing = PTShellList1->IsEditing() || qobject_cast<const QLineEdit*>(focus);
    actCopy_->setEnabled(!editing && !picture_.isNull());
    actClose_->setEnabled(!PTShellList1->IsEditing());
}

// ---------------------------------------------------------------------------------------------------
// Pixel inspector, channel views, keyboard browsing, copying

void TfrmMain::sbxMainZoomChanged(double zoom)
{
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

void TfrmMain::CopyPicture()
{
    QGuiApplication::clipboard()->setImage(picture_);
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
