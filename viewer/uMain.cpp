#include "uMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPainter>
#include <QScreen>
#include <QScrollBar>
#include <QSplitter>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <exception>

#include "DesktopShell.h"
#include "FileNames.h"
#include "FsPath.h"
#include "Version.h"
#include "HandlerErrors.h"
#include "PictureFile.h"
#include "PictureLoad.h"
#include "PixelConvert.h"
#include "Resources.h"
#include "ShownFile.h"
#include "TextureReader.h"
#include "TextureWords.h"
#include "ViewerWidgets.h"

namespace {

QString ErrorText(const std::exception& e)
{
    return QString::fromUtf8(e.what());
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && !info.isDir();
}

} // namespace

QString ElapsedText(qint64 milliseconds, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const float seconds = float(milliseconds) / 1000.0f;
    return l.toString(double(seconds), 'f', 2) + QStringLiteral(" s");
}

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

    ToolBar = new QToolBar(Panel2);
    ToolBar->setObjectName(QStringLiteral("ToolBar"));
    ToolBar->setMovable(false);
    ToolBar->setFloatable(false);
    ToolBar->setIconSize(QSize(16, 16));
    ToolBar->setContentsMargins(4, 0, 0, 0);
    ToolBar->setFixedHeight(29);
    auto makeButton = [this](const char* name, const QString& caption, const QString& glyph) {
        auto* b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setIcon(QIcon(glyph));
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setAutoRaise(true);
        b->setMinimumSize(64, 22);
        ToolBar->addWidget(b);
        return b;
    };
    btnSave = makeButton("btnSave", QStringLiteral("&Save"), QStringLiteral(":/glyphs/save"));
    btnSave->setToolTip(QStringLiteral("Save as BMP (24-bit)"));
    ToolBar->addSeparator();
    btnConfig = makeButton("btnConfig", QStringLiteral("&Config"), QStringLiteral(":/glyphs/config"));
    ToolBar->addSeparator();
    btnAbout = makeButton("btnAbout", QStringLiteral("&About"), QStringLiteral(":/glyphs/about"));
    ToolBar->addSeparator();
    auto makeToggle = [this](const char* name, const QString& caption, const QString& hint, QColor colour) {
        auto* b = new QToolButton(ToolBar);
        b->setObjectName(QString::fromLatin1(name));
        b->setText(caption);
        b->setToolTip(hint);
        b->setCheckable(true);
        b->setAutoRaise(true);
        b->setMinimumSize(22, 22);
        QFont f = b->font();
        f.setBold(true);
        b->setFont(f);
        if (colour.isValid()) {
            QPalette p = b->palette();
            p.setColor(QPalette::ButtonText, colour);
            b->setPalette(p);
        }
        ToolBar->addWidget(b);
        return b;
    };
    btnRed = makeToggle("btnRed", QStringLiteral("R"), QStringLiteral("Red channel (1)"), QColor(0xC0, 0x10, 0x10));
    btnGreen = makeToggle("btnGreen", QStringLiteral("G"), QStringLiteral("Green channel (2)"), QColor(0x10, 0x90, 0x10));
    btnBlue = makeToggle("btnBlue", QStringLiteral("B"), QStringLiteral("Blue channel (3)"), QColor(0x10, 0x30, 0xD0));
    btnAlpha = makeToggle("btnAlpha", QStringLiteral("A"),
                          QStringLiteral("Alpha: over a checkerboard, or alone as grey with R, G and B off (4)"), QColor());
    btnRed->setChecked(true);
    btnGreen->setChecked(true);
    btnBlue->setChecked(true);
    ToolBar->addSeparator();
    lblZoom = new QLabel(QStringLiteral("100%"), ToolBar);
    lblZoom->setObjectName(QStringLiteral("lblZoom"));
    lblZoom->setToolTip(QStringLiteral("Zoom: Ctrl + wheel, + and -, 0 for 1:1, F to fit"));
    lblZoom->setMinimumWidth(lblZoom->fontMetrics().horizontalAdvance(QStringLiteral("3200%")) + 8);
    ToolBar->addWidget(lblZoom);
    panel2Layout->addWidget(ToolBar);

    PTShellList1 = new TPTShellList(Panel2);
    PTShellList1->setObjectName(QStringLiteral("PTShellList1"));
    PTShellList1->SetFileFilter({QStringLiteral("*.tqx"), QStringLiteral("*.bmp")});
    panel2Layout->addWidget(PTShellList1);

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

    ImageList2 = {QIcon(QStringLiteral(":/glyphs/landscape")), QIcon(QStringLiteral(":/glyphs/channels")),
                  QIcon(QStringLiteral(":/glyphs/stopwatch"))};

    connect(PTShellList1, &TPTShellList::SelectItem, this, &TfrmMain::ListView1SelectItem);
    connect(FolderTree1, &TPTShellTree::Change, this, &TfrmMain::FolderTree1Change);
    connect(btnSave, &QToolButton::clicked, this, [this] { GuardHandler([this] { ToolButton1Click(); }); });
    connect(btnConfig, &QToolButton::clicked, this, &TfrmMain::btnConfigClick);
    connect(btnAbout, &QToolButton::clicked, this, &TfrmMain::btnAboutClick);
    connect(stbMain, &TStatusPanels::DrawPanel, this, &TfrmMain::stbMainDrawPanel);
    for (QToolButton* b : {btnRed, btnGreen, btnBlue, btnAlpha})
        connect(b, &QToolButton::toggled, this, &TfrmMain::ChannelButtonToggled);
    connect(sbxMain, &TPictureScroller::ZoomChanged, this, &TfrmMain::sbxMainZoomChanged);
    connect(sbxMain, &TPictureScroller::HoverMoved, this, &TfrmMain::imgMainHover);
    connect(sbxMain, &TPictureScroller::HoverLeft, this, &TfrmMain::imgMainLeave);

    shownFile_ = new TShownFile(this);
    connect(shownFile_, &TShownFile::ReloadNow, this, &TfrmMain::ReloadShownFile);
    CreateActions();

    resize(698, 440);
    setMinimumSize(420, 300);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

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
    if (!selected)
        return;
    const QString name = PTShellList1->SelectedFileName();
    if (name.isEmpty())
        return;
    const QString ext = UpperExtension(name);
    QString folder = FolderTree1->CurrentFolder();
    if (!folder.endsWith(QLatin1Char('/')) && !folder.endsWith(QDir::separator()))
        folder += QLatin1Char('/');
    const QString path = folder + name;
    if (!FileExists(path))
        return;
    if (ext == QLatin1String(".TQX"))
        LoadTexture(path);
    else if (ext == QLatin1String(".BMP"))
        LoadBitmapFile(path);
}

void TfrmMain::FolderTree1Change()
{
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
    SetPanel(0, QStringLiteral("Loading..."));
    stbMain->repaint();
    QElapsedTimer clock;
    clock.start();
    shownFile_->Watch(path, true);
    shownTexture_ = TShownTexture();
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    try {
        // The control keeps its size until the new picture is in, so the scroll position is kept.
        const TTextureLoad loaded = LoadTexturePicture(path, picture_);
        imgMain->SetPicture(&picture_);
        UpdateActions();
        const int w = loaded.Width;
        const int h = loaded.Height;
        const TShownFile::TFileStamp& stamp = shownFile_->LoadedStamp();
        shownTexture_ = {path, stamp.Size, stamp.Modified, w, h, loaded.Channels};
        if (btnAlpha->isChecked())
            MakeAlphaPlane();
        imgMain->repaint();
        const qint64 elapsed = clock.elapsed();

        saveName_ = BmpNameFor(path);
        btnSave->setEnabled(true);
        SetPanel(0, FileNameOf(path));
        SetPanel(1, QStringLiteral("%1 x %2").arg(w).arg(h));
        SetPanel(2, QString::fromStdString(tqx::DescribeChannels(loaded.Channels)));
        SetPanel(3, ElapsedText(elapsed));
        InspectAgain();
    } catch (const std::exception& e) {
        ClearView();
        SetPanel(0, FileNameOf(path));
        SetPanel(1, QString());
        SetPanel(2, QString());
        SetPanel(3, ErrorText(e));
    }
}

void TfrmMain::LoadBitmapFile(const QString& path)
{
    SetPanel(0, QStringLiteral("Loading..."));
    SetPanel(1, QString());
    SetPanel(2, QString());
    SetPanel(3, QString());
    stbMain->repaint();
    QElapsedTimer clock;
    clock.start();
    shownFile_->Watch(path, false);
    shownTexture_ = TShownTexture();
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    try {
        TBitmapLoad loaded = LoadBitmapPicture(path);
        SetPicture(std::move(loaded.Picture));
        const qint64 elapsed = clock.elapsed();

        SetPanel(0, FileNameOf(path));
        // The picture's own size: the control has it only at 1:1.
        SetPanel(1, QStringLiteral("%1 x %2").arg(picture_.width()).arg(picture_.height()));
        SetPanel(2, QString::fromStdString(loaded.PixelFormat));
        SetPanel(3, ElapsedText(elapsed));
        btnSave->setEnabled(false);
        InspectAgain();
    } catch (const std::exception& e) {
        ClearView();
        SetPanel(0, FileNameOf(path));
        SetPanel(3, ErrorText(e));
    }
}

void TfrmMain::ClearView()
{
    if (!BlankBitmap)
        BlankBitmap = std::make_unique<QImage>();
    SetPicture(*BlankBitmap);
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    shownTexture_ = TShownTexture();
    saveName_.clear();
    btnSave->setEnabled(false);
    SetPanel(1, QString());
    SetPanel(2, QString());
    SetPanel(3, QString());
    SetPanel(TStatusPanels::kInspectorPanel, QString());
}

void TfrmMain::stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect)
{
    const int left = rect.left();
    const int top = rect.top();
    const qreal dpr = painter.device()->devicePixelRatioF();
    auto glyph = [&](int index, int x) {
        painter.drawPixmap(x, top, ImageList2[size_t(index)].pixmap(QSize(16, 16), dpr));
    };
    switch (panel) {
    case 1: glyph(0, left + 1); break;
    case 2: glyph(1, left); break;
    case 3: glyph(2, left); break;
    default: break;
    }
    if (PTShellList1->SelCount() != 1)
        return;

    int textLeft = left + 17;
    if (panel == 0) {
        const QIcon icon = DesktopShell::FileTypeIcon(PTShellList1->SelectedPath());
        painter.drawPixmap(left + 1, top, icon.pixmap(QSize(16, 16), dpr));
        textLeft = left + 18;
    } else if (panel == 1) {
        textLeft = left + 18;
    }
    const QRect textRect(textLeft, top, rect.right() - textLeft, rect.height());
    painter.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                     painter.fontMetrics().elidedText(stbMain->PanelText(panel), Qt::ElideRight, textRect.width()));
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

    if (!dlgSave) {
        dlgSave = new QFileDialog(this, QStringLiteral("Save As"));
        dlgSave->setObjectName(QStringLiteral("dlgSave"));
        dlgSave->setAcceptMode(QFileDialog::AcceptSave);
        dlgSave->setFileMode(QFileDialog::AnyFile);
        dlgSave->setDefaultSuffix(QStringLiteral("bmp"));
        dlgSave->setNameFilters({QStringLiteral("*.bmp"), QStringLiteral("*.png"), QStringLiteral("All Files (*.*)")});
        dlgSave->setOption(QFileDialog::DontConfirmOverwrite, true);
        dlgSave->setSizeGripEnabled(true);
        // A name typed without an extension gets the selected filter's.
        connect(dlgSave, &QFileDialog::filterSelected, dlgSave, [d = dlgSave](const QString& filter) {
            d->setDefaultSuffix(filter == QLatin1String("*.png") ? QStringLiteral("png") : QStringLiteral("bmp"));
        });
    }
    dlgSave->selectNameFilter(QStringLiteral("*.bmp"));
    dlgSave->setDefaultSuffix(QStringLiteral("bmp"));
    dlgSave->setDirectory(QFileInfo(saveName_).absolutePath());
    dlgSave->selectFile(QFileInfo(saveName_).fileName());
    if (dlgSave->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dlgSave->selectedFiles();
    if (chosen.isEmpty())
        return;
    const QString target = chosen.front();

    // The format of a name ending in .png or .bmp is its extension's; any other name is written in
    // the selected filter's. A failure throws to the application's error box (the click runs under
    // GuardHandler); the writer goes through a temporary file, so the old file (or none) is left as
    // it was.
    const QString ext = UpperExtension(FileNameOf(target));
    const tqx::PictureFormat format =
        ext == QLatin1String(".PNG") || ext == QLatin1String(".BMP") ? tqx::PictureFormatForName(ToFsPath(target))
        : dlgSave->selectedNameFilter() == QLatin1String("*.png")     ? tqx::PictureFormat::Png
                                                                      : tqx::PictureFormat::Bmp;
    QImage converted;
    if (picture_.format() != QImage::Format_BGR888)
        converted = picture_.convertToFormat(QImage::Format_BGR888);
    const QImage& picture = converted.isNull() ? picture_ : converted;
    tqx::WritePicture(format, ToFsPath(target), picture.width(), picture.height(), picture.constBits(),
                      picture.bytesPerLine());
    saveName_ = target;
}

// ---------------------------------------------------------------------------------------------------
// Command line and drops

void TfrmMain::HandleCommandLine(const QStringList& arguments)
{
    if (arguments.isEmpty())
        return;
    const QString argument = arguments.front();
    if (!FileExists(argument))
        return;
    const QFileInfo info(argument);
    PTShellCombo1->Navigate(info.absolutePath());
    SelectInList(FileNameOf(argument), false);
}

void TfrmMain::SelectInList(const QString& name, bool byCaption)
{
    for (int i = 0; i < PTShellList1->ItemCount(); ++i) {
        const QString itemName = byCaption ? PTShellList1->ItemCaption(i) : PTShellList1->ItemFileName(i);
        PTShellList1->SetItemSelected(i, itemName == name);
    }
}

void TfrmMain::WMDropFiles(const QStringList& paths)
{
    const qsizetype chosen = DropChoice(paths, FileExists);
    if (chosen < 0)
        return;
    const QString& name = paths[chosen];
    PTShellCombo1->Navigate(QFileInfo(name).absolutePath());
    SelectInList(FileNameOf(name), true);
}

void TfrmMain::dragEnterEvent(QDragEnterEvent* event)
{
    const QList<QUrl> urls = event->mimeData()->urls();
    if (std::any_of(urls.begin(), urls.end(), [](const QUrl& u) { return u.isLocalFile(); }))
        event->acceptProposedAction();
}

void TfrmMain::dragMoveEvent(QDragMoveEvent* event)
{
    event->acceptProposedAction();
}

void TfrmMain::dropEvent(QDropEvent* event)
{
    QStringList paths;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            paths.push_back(url.toLocalFile());
    event->acceptProposedAction();
    WMDropFiles(paths);
}

// ---------------------------------------------------------------------------------------------------
// Keyboard commands

void TfrmMain::CreateActions()
{
    auto add = [this](QWidget* owner, Qt::ShortcutContext context, const QList<QKeySequence>& keys, auto handler) {
        auto* action = new QAction(owner);
        action->setShortcuts(keys);
        action->setShortcutContext(context);
        owner->addAction(action);
        connect(action, &QAction::triggered, this, handler);
        return action;
    };
    // On the picture pane: acting while its picture control has the focus (UpdateActions).
    auto picture = [&](const QList<QKeySequence>& keys, auto handler) {
        pictureActions_.push_back(add(sbxMain, Qt::WidgetWithChildrenShortcut, keys, handler));
    };
    picture({QKeySequence(Qt::Key_Plus), QKeySequence(Qt::Key_Equal)}, [this] { sbxMain->ZoomAroundCentre(Zoom() * 2.0); });
    picture({QKeySequence(Qt::Key_Minus)}, [this] { sbxMain->ZoomAroundCentre(Zoom() / 2.0); });
    picture({QKeySequence(Qt::Key_0)}, [this] { sbxMain->ZoomAroundCentre(1.0); });
    picture({QKeySequence(Qt::Key_F)}, [this] { sbxMain->FitZoom(picture_); });
    picture({QKeySequence(Qt::Key_1)}, [this] { btnRed->toggle(); });
    picture({QKeySequence(Qt::Key_2)}, [this] { btnGreen->toggle(); });
    picture({QKeySequence(Qt::Key_3)}, [this] { btnBlue->toggle(); });
    picture({QKeySequence(Qt::Key_4)}, [this] { btnAlpha->toggle(); });
    picture({QKeySequence(Qt::Key_PageDown), QKeySequence(Qt::Key_Space)}, [this] { BrowseList(1); });
    picture({QKeySequence(Qt::Key_PageUp), QKeySequence(Qt::Key_Backspace)}, [this] { BrowseList(-1); });
    // Anywhere in the window.
    actCopy_ = add(this, Qt::WindowShortcut, QKeySequence::keyBindings(QKeySequence::Copy), &TfrmMain::CopyPicture);
    actClose_ = add(this, Qt::WindowShortcut, {QKeySequence(Qt::Key_Escape)}, &QWidget::close);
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
    lblZoom->setText(QStringLiteral("%1%").arg(zoom * 100.0, 0, 'f', zoom < 0.1 ? 1 : 0));
    InspectAgain();
}

void TfrmMain::imgMainHover(const QPoint& viewportPos)
{
    hovering_ = true;
    hoverPos_ = viewportPos;
    InspectAgain();
}

void TfrmMain::imgMainLeave()
{
    hovering_ = false;
    InspectAgain();
}

// The inspector's text for the picture pixel under the mouse's last position, or none.
void TfrmMain::InspectAgain()
{
    const std::optional<QPoint> point = hovering_ ? sbxMain->PicturePointAt(hoverPos_) : std::nullopt;
    if (!point || picture_.isNull()) {
        SetPanel(TStatusPanels::kInspectorPanel, QString());
        return;
    }
    const QPoint p = *point;
    const QRgb shown = picture_.pixel(p);
    QString text;
    if (!shownTexture_.Path.isEmpty()) {
        std::optional<std::uint16_t> word = ReadShownWord(shownTexture_, p.x(), p.y());
        if (word) {
            // A word that does not give the pixel shown comes from a file that changed since.
            std::uint8_t bgr[3];
            tqx::PixelConverter(shownTexture_.Channels).ConvertPixel(*word, bgr);
            if (qRgb(bgr[2], bgr[1], bgr[0]) != (shown | 0xFF000000u))
                word.reset();
        }
        text = TextureInspectorText(p, word, shownTexture_.Channels, shown);
    } else {
        text = BitmapInspectorText(p, shown, picture_.hasAlphaChannel());
    }
    SetPanel(TStatusPanels::kInspectorPanel, text);
}

void TfrmMain::ChannelButtonToggled()
{
    TChannelView view;
    view.Red = btnRed->isChecked();
    view.Green = btnGreen->isChecked();
    view.Blue = btnBlue->isChecked();
    view.Alpha = btnAlpha->isChecked();
    if (view.Alpha && alphaPlane_.isNull())
        MakeAlphaPlane();
    imgMain->SetChannelView(view);
}

// Reads the shown texture's top bits into a grey plane, for the alpha views; a layout without top
// bits, a BMP, or a file that no longer matches the picture gets none (everything opaque).
void TfrmMain::MakeAlphaPlane()
{
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    const TShownTexture& t = shownTexture_;
    if (t.Path.isEmpty() || t.Channels.AlphaBits <= 0 || t.Width <= 0 || t.Height <= 0)
        return;
    try {
        tqx::TextureReader reader(ToFsPath(t.Path));
        if (reader.Width() != t.Width || reader.Height() != t.Height)
            return;
        QImage plane(t.Width, t.Height, QImage::Format_Grayscale8);
        if (plane.isNull())
            return;
        tqx::ReadAlphaPlane(reader, plane.bits(), plane.bytesPerLine());
        alphaPlane_ = std::move(plane);
        imgMain->SetAlphaPlane(&alphaPlane_);
    } catch (const std::exception&) {
        // The file changed under us; the reload that follows makes the plane again.
    }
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
    if (shownFile_->IsTexture())
        LoadTexture(path);
    else
        LoadBitmapFile(path);
    h->setValue(x);
    v->setValue(y);
}
