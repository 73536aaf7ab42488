#include "uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QScreen>
#include <QScrollBar>
#include <QToolButton>

#include <utility>

#include "CompareView.h"
#include "DesktopShell.h"
#include "FileNames.h"
#include "FirstFrame.h"
#include "FolderConvert.h"
#include "FsPath.h"
#include "HandlerErrors.h"
#include "OpenFromOutside.h"
#include "SaveDialog.h"
#include "ShownFile.h"
#include "StartupTrace.h"
#include "ThumbnailMaker.h"
#include "Version.h"
#include "ViewerArguments.h"

TfrmMain::TfrmMain(const QStringList& arguments, QWidget* parent)
    : QMainWindow(parent),
      TMainForm(static_cast<QMainWindow&>(*this)),
      layout_(*this, *splMain, *Splitter1),
      shownFile_(new TShownFile(this)),
      folderConvert_(new TFolderConvert(*this))
{
    setObjectName(QStringLiteral("frmMain"));
    ImageList2 = LoadStatusGlyphs();

    connect(sbxMain, &TPictureScroller::DoubleClicked, this, [this] { SetPictureOnly(!PictureOnly()); });
    connect(shownFile_, &TShownFile::ReloadNow, this, &TfrmMain::ReloadShownFile);
    connect(new TFirstFrame(*this), &TFirstFrame::Painted, this, &TfrmMain::AfterFirstPaint);

    resize(698, 440);
    setMinimumSize(420, 300);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    FormCreate(arguments);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::CompleteWindow()
{
    if (chrome_)
        return;
    const TChromeSettings settings = std::exchange(chromeSettings_, TChromeSettings());
    const TChromeParts parts{*this, *Panel2, *FolderTree1, *Splitter1, *sbxMain, picture_, shown_};
    chrome_ = std::make_unique<TMainChrome>(parts, settings);
    ConnectChrome();
    if (!shown_.Path.isEmpty()) {
        const TShownPicture shown = shown_; // a failure's ClearView forgets shown_
        ShowLoaded(shown);
    }
    // A window on the screen does not show a child it is given; full screen with only the picture
    // shows them when it is left. The panes take the kept sizes again around them.
    Panel2->setVisible(!PictureOnly());
    chrome_->stbMain->setVisible(!PictureOnly());
    if (settings.Layout && !PictureOnly())
        layout_.ApplyPanes(*settings.Layout);
    chrome_->Keys.Update();
}

TMainChrome& TfrmMain::Chrome()
{
    CompleteWindow();
    return *chrome_;
}

void TfrmMain::ConnectChrome()
{
    // With the chrome as their context: they end with it.
    TMainChrome& c = *chrome_;
    const TViewerToolBar& tools = *c.ToolBar;
    connect(FolderTree1, &TPTShellTree::Change, &c, [this] { FolderTree1Change(); });
    connect(c.PTShellList1, &TPTShellList::SelectItem, &c,
            [this](int item, bool on) { ListView1SelectItem(item, on); });
    connect(tools.btnSave, &QToolButton::clicked, &c, [this] { GuardHandler([this] { ToolButton1Click(); }); });
    connect(tools.btnConfig, &QToolButton::clicked, &c, [this] { btnConfigClick(); });
    connect(tools.btnAbout, &QToolButton::clicked, &c, [this] { btnAboutClick(); });
    connect(c.stbMain, &TStatusPanels::DrawPanel, &c,
            [this](QPainter& painter, int panel, const QRect& rect) { stbMainDrawPanel(painter, panel, rect); });
    connect(c.Compare, &TCompareView::Message, &c, [this](const QString& text) {
        SetPanel(3, text);
        chrome_->stbMain->setToolTip(text); // whole, where the panel is too narrow for it
    });
    connect(c.Compare, &TCompareView::Ended, &c, [this] {
        SetPanel(3, PanelTexts(shown_)[3]);
        chrome_->stbMain->setToolTip(QString());
    });
    connect(c.Keys.Close, &QAction::triggered, &c, [this] { PictureOnly() ? SetPictureOnly(false) : void(close()); });
    connect(c.Keys.FullScreen, &QAction::triggered, &c, [this] { SetPictureOnly(!PictureOnly()); });
    connect(c.Keys.ConvertFolder, &QAction::triggered, &c,
            [this] { folderConvert_->Run(FolderTree1->CurrentFolder()); });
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

void TfrmMain::closeEvent(QCloseEvent* event)
{
    BlankBitmap.reset(); // FormClose
    event->accept();
}

void TfrmMain::NavigateStartFolder(const QString& folder)
{
    Chrome().PTShellCombo1->Navigate(folder);
}

void TfrmMain::ShowThumbnailView(bool on)
{
    if (chrome_)
        chrome_->ShowThumbnailView(on);
    else
        chromeSettings_.ThumbnailView = on;
}

bool TfrmMain::ThumbnailViewShown() const
{
    return chrome_ ? chrome_->ThumbnailViewShown() : chromeSettings_.ThumbnailView.value_or(false);
}

void TfrmMain::ApplyWindowLayout(const TWindowLayout& layout)
{
    // Pictures fitted as they load need the pane's final size at once: such a window is completed
    // before its first paint.
    if (layout.FitPictures)
        CompleteWindow();
    layout_.Apply(layout);
    if (chrome_)
        chrome_->ApplyLayout(layout);
    else
        chromeSettings_.Layout = layout; // CompleteWindow gives it to the list and the tool bar, and to the panes again
    if (layout.Maximised)
        setWindowState(windowState() | Qt::WindowMaximized);
}

TWindowLayout TfrmMain::WindowLayout() const
{
    TWindowLayout layout = layout_.Read();
    if (chrome_) {
        chrome_->ReadLayout(layout);
    } else if (const std::optional<TWindowLayout>& kept = chromeSettings_.Layout) {
        layout.ColumnWidths = kept->ColumnWidths;
        layout.ThumbnailSize = kept->ThumbnailSize;
        layout.FitPictures = kept->FitPictures;
    }
    return layout;
}

void TfrmMain::SetPictureOnly(bool on)
{
    if (on == PictureOnly())
        return;
    CompleteWindow();
    layout_.SetPictureOnly(on, {FolderTree1, Panel2, chrome_->stbMain});
    if (on)
        imgMain->setFocus(Qt::OtherFocusReason);
    chrome_->FitPicture();
}

QString TfrmMain::PanelText(int panel) const
{
    return chrome_ ? chrome_->stbMain->PanelText(panel) : QString();
}

void TfrmMain::SetPanel(int panel, const QString& text)
{
    if (chrome_) // otherwise CompleteWindow shows the panels of what is shown
        chrome_->stbMain->SetPanelText(panel, text);
}

void TfrmMain::SetPanels(const std::array<QString, 4>& texts)
{
    for (int panel = 0; panel < 4; ++panel)
        SetPanel(panel, texts[size_t(panel)]);
}

void TfrmMain::ForgetShownPicture()
{
    if (chrome_)
        chrome_->ForgetPicture();
    shown_ = TShownPicture();
}

void TfrmMain::SetPicture(QImage picture)
{
    picture_ = std::move(picture);
    imgMain->SetPicture(&picture_);
    if (chrome_)
        chrome_->Keys.Update(); // Copy with a picture only
}

void TfrmMain::ListView1SelectItem(int, bool selected)
{
    chrome_->stbMain->update(); // panel 0 and the texts are drawn only while one item is selected
    if (!selected)
        return;
    notFound_.clear();
    const QString path = chrome_->PTShellList1->SelectedPath();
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
    notFound_.clear();
    chrome_->Thumbnails->Cancel(); // the thumbnails of the folder left are not needed any more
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
    chrome_->stbMain->repaint();
    ForgetShownPicture();
    // The control keeps its size until the new picture is in, so the scroll position is kept.
    return LoadShownPicture(path, kind, picture_, [this](const TShownPicture& loaded) {
        imgMain->SetPicture(&picture_);
        shown_ = loaded; // the alpha views read the file again
        chrome_->PictureIn();
        imgMain->repaint();
    });
}

void TfrmMain::ShowLoaded(const TShownPicture& shown)
{
    QToolButton* btnSave = chrome_->ToolBar->btnSave;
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
    chrome_->InspectAgain();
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
    chrome_->ToolBar->btnSave->setEnabled(false);
    for (int panel : {1, 2, 3, int(TStatusPanels::kInspectorPanel)})
        SetPanel(panel, QString()); // panel 0 keeps its text
    chrome_->stbMain->update();     // and is drawn only while one item is selected
}

void TfrmMain::stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    DrawPanelGlyph(painter, panel, rect, ImageList2);
    // The command line's file is drawn as selected until the list has selected it, and a missing
    // one until the browser moves.
    const TPTShellList& list = *chrome_->PTShellList1;
    const bool selected = list.SelCount() == 1;
    const QString file = selected ? list.SelectedPath() : toSelect_;
    if (file.isEmpty() && notFound_.isEmpty())
        return;
    const QIcon fileIcon = panel == 0 && iconsShown_ && !file.isEmpty() ? DesktopShell::FileTypeIcon(file) : QIcon();
    DrawPanelText(painter, panel, rect, chrome_->stbMain->PanelText(panel), fileIcon);
}

void TfrmMain::AfterFirstPaint()
{
    StartupTrace::Step("the window's first frame drawn");
    CompleteWindow();
    if (!toSelect_.isEmpty())
        AdoptInBrowser(std::exchange(toSelect_, QString()));
    ShowIcons();
    emit FirstPainted();
}

void TfrmMain::AdoptInBrowser(const QString& path)
{
    adopting_ = path;
    SelectInBrowser(*chrome_->PTShellCombo1, *chrome_->PTShellList1, path, false);
    adopting_.clear();
    chrome_->stbMain->update();
}

void TfrmMain::ShowIcons()
{
    iconsShown_ = true;
    FolderTree1->ShowIcons();
    chrome_->PTShellList1->ShowIcons();
    chrome_->stbMain->update();
}

void TfrmMain::ToolButton1Click()
{
    if (saveName_.isEmpty())
        return;
    if (chrome_->PTShellList1->SelCount() == 0 && toSelect_.isEmpty())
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

void TfrmMain::HandleCommandLine(const QStringList& arguments)
{
    const TViewerArguments parsed = ParseViewerArguments(arguments);
    named_ = parsed.File;
    if (named_.isEmpty()) {
        CompleteWindow();
        return;
    }
    // By the path the list would give it.
    const QString path = QDir::cleanPath(QFileInfo(named_).absoluteFilePath());
    const bool exists = FileExists(path);
    const bool texture = exists && PictureKindOf(path) == tqx::PictureKind::Texture && ListedName(path);
    if (texture && parsed.CompareWith.isEmpty()) {
        // Read before the rest of the window is made, so the window's first frame is the picture (or
        // the empty pane); the rest comes after it with the result, and the browser goes to the file
        // and selects it without loading it again: the picture does not wait for the folders.
        shown_ = LoadShownPicture(path, tqx::PictureKind::Texture, picture_,
                                  [this](const TShownPicture&) { imgMain->SetPicture(&picture_); });
        if (!shown_.Failed())
            saveName_ = BmpNameFor(shown_.Path); // the settings dialog sees the Save name as before
        toSelect_ = path;
        return;
    }
    CompleteWindow();
    if (texture) {
        LoadTexture(path);
        toSelect_ = path;
    } else if (exists) {
        SelectInBrowser(*chrome_->PTShellCombo1, *chrome_->PTShellList1, named_, false); // the list loads it
    } else {
        // Not there: the browser goes to where it was named, which says so.
        chrome_->PTShellCombo1->Navigate(QFileInfo(path).absolutePath());
        notFound_ = path;
        const QString why = QStringLiteral("No such file: %1").arg(named_);
        SetPanels({DisplayName(FileNameOf(path)), QString(), QString(), why});
    }
    if (!parsed.CompareWith.isEmpty())
        chrome_->Compare->CompareWith(parsed.CompareWith);
}

void TfrmMain::WMDropFiles(const QStringList& paths)
{
    CompleteWindow();
    const qsizetype chosen = DropChoice(paths, FileExists);
    if (chosen >= 0)
        SelectInBrowser(*chrome_->PTShellCombo1, *chrome_->PTShellList1, paths[chosen], true);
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
    chrome_->PTShellList1->RefreshItem(FileNameOf(path));
}
