#include "uMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemWatcher>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWheelEvent>

#include <cmath>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "BmpInfo.h"
#include "BmpWriter.h"
#include "DesktopShell.h"
#include "FileNames.h"
#include "FsPath.h"
#include "Version.h"
#include "HandlerErrors.h"
#include "PictureBuffer.h"
#include "PixelConvert.h"
#include "Resources.h"
#include "TextureError.h"
#include "TextureReader.h"
#include "ViewerWidgets.h"

namespace {

// Qt refuses to decode pictures above 256 MiB by default. A BMP can be larger than that
// (16384 x 16384 at 32 bits is 1 GiB), so the bound is raised, but not removed: a damaged header
// must not make the viewer try to take all the memory there is.
constexpr int kImageAllocationLimitMiB = 1024;

// How long a changed file must stay the same (size and time) before it is read again: a writer that
// is still going changes it sooner than this.
constexpr int kReloadSettleMs = 250;

// Words read at a time while making the alpha plane.
constexpr std::size_t kAlphaChunkWords = 32768;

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

    sbxMain = new QScrollArea(Splitter1);
    sbxMain->setObjectName(QStringLiteral("sbxMain"));
    sbxMain->setWidgetResizable(false);
    sbxMain->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    sbxMain->setMinimumHeight(40);
    imgMain = new TImage;
    imgMain->setObjectName(QStringLiteral("imgMain"));
    sbxMain->setWidget(imgMain);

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
    imgMain->installEventFilter(this);
    sbxMain->installEventFilter(this);

    watcher_ = new QFileSystemWatcher(this);
    reloadTimer_ = new QTimer(this);
    reloadTimer_->setSingleShot(true);
    reloadTimer_->setInterval(kReloadSettleMs);
    connect(watcher_, &QFileSystemWatcher::fileChanged, this, &TfrmMain::ShownFileChanged);
    connect(watcher_, &QFileSystemWatcher::directoryChanged, this, &TfrmMain::ShownFileChanged);
    connect(reloadTimer_, &QTimer::timeout, this, &TfrmMain::ReloadTimerTimeout);

    resize(698, 440);
    setMinimumSize(420, 300);
    if (const QScreen* s = screen())
        move(s->availableGeometry().center() - QPoint(width() / 2, height() / 2));

    FormCreate(arguments);
}

TfrmMain::~TfrmMain() = default;

void TfrmMain::FormCreate(const QStringList& arguments)
{
    setWindowTitle(QStringLiteral("TQX Viewer %1").arg(QStringLiteral(TQX_VERSION)));
    QGuiApplication::setApplicationDisplayName(windowTitle());

    SetPicture(QImage());
    setAcceptDrops(true);
    // Window-level key preview: Esc closes the window whichever control has the focus.
    qApp->installEventFilter(this);
    handCursor_ = QCursor(QIcon(QStringLiteral(":/HAND")).pixmap(QSize(32, 32), devicePixelRatio()), 15, 17);
    QImageReader::setAllocationLimit(kImageAllocationLimitMiB);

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
    StopWatching();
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
    WatchShownFile(path, true);
    shownTexture_ = TShownTexture();
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    try {
        tqx::TextureReader reader(ToFsPath(path));
        const int w = reader.Width();
        const int h = reader.Height();
        // The reader has checked the header and that the file holds every pixel it claims, so the
        // picture is sized only now, and the pixels go straight into its rows: into the shown
        // picture's own memory when it has the size and nobody else holds it, else into new memory
        // that is cheap to touch for the first time.
        if (w > 0 && h > 0) {
            if (CanReusePicture(picture_, w, h)) {
                reader.ReadRows(0, h, picture_.bits(), picture_.bytesPerLine());
                imgMain->SetPicture(&picture_);
            } else {
                // The old picture's memory goes before the new one is taken. The control keeps its
                // size until the new picture is in, so the scroll position is kept as before.
                picture_ = QImage();
                QImage picture = NewPicture(w, h);
                if (picture.isNull())
                    throw std::runtime_error(QStringLiteral("Not enough memory for a picture of %1 x %2 pixels")
                                                 .arg(w).arg(h).toStdString());
                reader.ReadRows(0, h, picture.bits(), picture.bytesPerLine());
                SetPicture(std::move(picture));
            }
        } else {
            SetPicture(QImage(w, h, QImage::Format_BGR888));
        }
        shownTexture_ = {path,        loadedStamp_.Size, loadedStamp_.Modified, reader.PixelOffset(), w, h,
                         reader.Channels()};
        if (btnAlpha->isChecked())
            MakeAlphaPlane();
        imgMain->repaint();
        const qint64 elapsed = clock.elapsed();

        saveName_ = BmpNameFor(path);
        btnSave->setEnabled(true);
        SetPanel(0, FileNameOf(path));
        SetPanel(1, QStringLiteral("%1 x %2").arg(w).arg(h));
        SetPanel(2, QString::fromStdString(tqx::DescribeChannels(reader.Channels())));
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
    WatchShownFile(path, false);
    shownTexture_ = TShownTexture();
    alphaPlane_ = QImage();
    imgMain->SetAlphaPlane(nullptr);
    try {
        QFile file(path);
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly))
            throw tqx::TextureError(tqx::ErrorCode::CannotOpen, tqx::CannotOpenFileMessage(tqx::PathText(ToFsPath(path))));
        const QByteArray head = file.read(qint64(kBmpProbeSize));
        TBmpInfo info;
        if (!ParseBmpInfo(reinterpret_cast<const std::uint8_t*>(head.constData()), size_t(head.size()), info))
            throw std::runtime_error("Bitmap image is not valid");
        // Pixels against the limit's worth of 4-byte pixels: a product of two 31-bit sizes fits in 64 bits,
        // four times it does not.
        if (qint64(info.Width) * info.Height > qint64(kImageAllocationLimitMiB) * 1024 * 1024 / 4)
            throw std::runtime_error(QStringLiteral("Bitmap image of %1 x %2 pixels is too large")
                                         .arg(info.Width).arg(info.Height).toStdString());
        file.seek(0);
        QImageReader reader(&file, "bmp");
        QImage picture = reader.read();
        if (picture.isNull())
            throw std::runtime_error("Bitmap image is not valid");
        SetPicture(std::move(picture));
        const qint64 elapsed = clock.elapsed();

        SetPanel(0, FileNameOf(path));
        // The picture's own size: the control has it only at 1:1.
        SetPanel(1, QStringLiteral("%1 x %2").arg(picture_.width()).arg(picture_.height()));
        SetPanel(2, QString::fromStdString(BmpPixelFormatText(info)));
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
        dlgSave->setNameFilters({QStringLiteral("*.bmp"), QStringLiteral("All Files (*.*)")});
        dlgSave->setOption(QFileDialog::DontConfirmOverwrite, true);
        dlgSave->setSizeGripEnabled(true);
    }
    dlgSave->selectNameFilter(QStringLiteral("*.bmp"));
    dlgSave->setDirectory(QFileInfo(saveName_).absolutePath());
    dlgSave->selectFile(QFileInfo(saveName_).fileName());
    if (dlgSave->exec() != QDialog::Accepted)
        return;
    const QStringList chosen = dlgSave->selectedFiles();
    if (chosen.isEmpty())
        return;
    const QString target = chosen.front();

    // Written in BMP form whatever the name's extension. A failure throws to the application's error
    // box (the click runs under GuardHandler); the writer goes through a temporary file, so the old file (or none) is left as it was.
    QImage converted;
    if (picture_.format() != QImage::Format_BGR888)
        converted = picture_.convertToFormat(QImage::Format_BGR888);
    const QImage& picture = converted.isNull() ? picture_ : converted;
    tqx::WriteBmp24(ToFsPath(target), picture.width(), picture.height(), picture.constBits(), picture.bytesPerLine());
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
// Zoom, pixel inspector, channel views, keyboard browsing, copying

void TfrmMain::SetZoom(double zoom, const QPoint& anchor)
{
    const double old = imgMain->Zoom();
    zoom = std::clamp(zoom, kMinZoom, kMaxZoom);
    if (zoom != old) {
        // The picture point under the anchor before, in picture pixels, is under it after.
        const QPoint at = imgMain->pos();
        const double px = (anchor.x() - at.x()) / old;
        const double py = (anchor.y() - at.y()) / old;
        imgMain->SetZoom(zoom);
        sbxMain->horizontalScrollBar()->setValue(int(std::lround(px * zoom - anchor.x())));
        sbxMain->verticalScrollBar()->setValue(int(std::lround(py * zoom - anchor.y())));
        // The hand cursor follows the zoomed size, as it follows the pane's.
        sbxMainResize();
    }
    lblZoom->setText(QStringLiteral("%1%").arg(zoom * 100.0, 0, 'f', zoom < 0.1 ? 1 : 0));
    InspectAgain();
}

void TfrmMain::FitZoom()
{
    if (picture_.isNull())
        return;
    const QSize room = sbxMain->maximumViewportSize();
    const double zoom = std::min(double(room.width()) / picture_.width(), double(room.height()) / picture_.height());
    SetZoom(zoom, QPoint(0, 0));
    sbxMain->horizontalScrollBar()->setValue(0);
    sbxMain->verticalScrollBar()->setValue(0);
}

void TfrmMain::imgMainMouseWheel(QWheelEvent* event, const QPoint& viewportPos)
{
    // Each notch (120 units; finer wheels add up to one) doubles or halves the zoom.
    wheelRemainder_ += event->angleDelta().y();
    const int notches = wheelRemainder_ / 120;
    wheelRemainder_ -= notches * 120;
    if (notches != 0)
        SetZoom(imgMain->Zoom() * std::pow(2.0, notches), viewportPos);
}

bool TfrmMain::imgMainKeyDown(QKeyEvent* event)
{
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QPoint centre = sbxMain->viewport()->rect().center();
    switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal: SetZoom(imgMain->Zoom() * 2.0, centre); return true;
    case Qt::Key_Minus: SetZoom(imgMain->Zoom() / 2.0, centre); return true;
    case Qt::Key_0: SetZoom(1.0, centre); return true;
    case Qt::Key_F: FitZoom(); return true;
    case Qt::Key_1: btnRed->toggle(); return true;
    case Qt::Key_2: btnGreen->toggle(); return true;
    case Qt::Key_3: btnBlue->toggle(); return true;
    case Qt::Key_4: btnAlpha->toggle(); return true;
    case Qt::Key_PageDown:
    case Qt::Key_Space: BrowseList(1); return true;
    case Qt::Key_PageUp:
    case Qt::Key_Backspace: BrowseList(-1); return true;
    default: return false;
    }
}

void TfrmMain::imgMainHover(const QPoint& viewportPos)
{
    hovering_ = true;
    hoverPos_ = viewportPos;
    InspectAgain();
}

// The inspector's text for the picture pixel under the mouse's last position, or none.
void TfrmMain::InspectAgain()
{
    const QPoint at = imgMain->mapFrom(sbxMain->viewport(), hoverPos_);
    if (!hovering_ || picture_.isNull() || !imgMain->rect().contains(at)) {
        SetPanel(TStatusPanels::kInspectorPanel, QString());
        return;
    }
    const QPoint p = imgMain->PicturePoint(at);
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
        const std::int32_t rowsPerChunk = std::max<std::int32_t>(1, std::int32_t(kAlphaChunkWords / std::size_t(t.Width)));
        std::vector<std::uint16_t> words(std::size_t(rowsPerChunk) * std::size_t(t.Width));
        for (std::int32_t y = 0; y < t.Height; y += rowsPerChunk) {
            const std::int32_t n = std::min(rowsPerChunk, t.Height - y);
            reader.ReadWords(y, n, words.data());
            for (std::int32_t r = 0; r < n; ++r) {
                uchar* out = plane.scanLine(y + r);
                const std::uint16_t* in = words.data() + std::size_t(r) * std::size_t(t.Width);
                for (int x = 0; x < t.Width; ++x)
                    out[x] = AlphaOf(in[x], t.Channels);
            }
        }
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

// ---------------------------------------------------------------------------------------------------
// Live reload

TfrmMain::TFileStamp TfrmMain::StampOf(const QString& path)
{
    const QFileInfo info(path);
    if (!info.isFile())
        return {};
    return {true, info.size(), info.lastModified()};
}

// Watches `path` (and its folder, which sees a file replaced or made again) from now on.
void TfrmMain::WatchShownFile(const QString& path, bool texture)
{
    shownIsTexture_ = texture;
    if (path != shownPath_) {
        StopWatching();
        shownPath_ = path;
        watcher_->addPath(QFileInfo(path).absolutePath());
    }
    if (!watcher_->files().contains(path))
        watcher_->addPath(path);
    loadedStamp_ = StampOf(path);
    settlingStamp_ = loadedStamp_;
}

void TfrmMain::StopWatching()
{
    reloadTimer_->stop();
    if (!watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    if (!watcher_->directories().isEmpty())
        watcher_->removePaths(watcher_->directories());
    shownPath_.clear();
}

void TfrmMain::ShownFileChanged()
{
    if (shownPath_.isEmpty())
        return;
    settlingStamp_ = StampOf(shownPath_);
    reloadTimer_->start();
}

void TfrmMain::ReloadTimerTimeout()
{
    const TFileStamp now = StampOf(shownPath_);
    if (!now.Exists)
        return; // gone, or between a writer's delete and its new file: the folder reports that
    if (!watcher_->files().contains(shownPath_))
        watcher_->addPath(shownPath_); // a replaced file is a new one to watch
    if (now != settlingStamp_) {
        settlingStamp_ = now; // still being written
        reloadTimer_->start();
        return;
    }
    if (now == loadedStamp_)
        return;
    QScrollBar* h = sbxMain->horizontalScrollBar();
    QScrollBar* v = sbxMain->verticalScrollBar();
    const int x = h->value();
    const int y = v->value();
    const QString path = shownPath_;
    if (shownIsTexture_)
        LoadTexture(path);
    else
        LoadBitmapFile(path);
    h->setValue(x);
    v->setValue(y);
}

// ---------------------------------------------------------------------------------------------------
// Panning and key preview

void TfrmMain::imgMainMouseDown(int x, int y)
{
    Dragging = true;
    DragStartX = x;
    DragStartY = y;
}

void TfrmMain::imgMainMouseUp()
{
    Dragging = false;
}

void TfrmMain::imgMainMouseMove(int x, int y)
{
    if (!Dragging)
        return;
    QScrollBar* v = sbxMain->verticalScrollBar();
    QScrollBar* h = sbxMain->horizontalScrollBar();
    v->setValue(v->value() - (y - DragStartY));
    h->setValue(h->value() - (x - DragStartX));
    imgMain->repaint();
}

void TfrmMain::sbxMainResize()
{
    if (sbxMain->width() < imgMain->width() || sbxMain->height() < imgMain->height())
        imgMain->setCursor(handCursor_);
    else
        imgMain->unsetCursor();
}

bool TfrmMain::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::KeyPress: {
        auto* key = static_cast<QKeyEvent*>(event);
        auto* widget = qobject_cast<QWidget*>(watched);
        if (key->key() == Qt::Key_Escape && widget && widget->window() == this &&
            !PTShellList1->IsEditing() && !QApplication::activePopupWidget()) {
            close();
            return true;
        }
        // Ctrl+C copies the picture from wherever in the window, except where text is being edited.
        if (key->matches(QKeySequence::Copy) && widget && widget->window() == this && !PTShellList1->IsEditing() &&
            !qobject_cast<QLineEdit*>(widget) && !picture_.isNull()) {
            CopyPicture();
            return true;
        }
        if (watched == imgMain && imgMainKeyDown(key))
            return true;
        break;
    }
    case QEvent::Wheel:
        if (watched == imgMain || watched == sbxMain->viewport()) {
            auto* wheel = static_cast<QWheelEvent*>(event);
            if (wheel->modifiers() & Qt::ControlModifier) {
                const QPoint p = wheel->position().toPoint();
                imgMainMouseWheel(wheel, watched == imgMain ? imgMain->mapTo(sbxMain->viewport(), p) : p);
                return true;
            }
        }
        break;
    case QEvent::MouseButtonPress:
        if (watched == imgMain) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            imgMain->setFocus(Qt::MouseFocusReason);
            imgMainMouseDown(p.x(), p.y());
            return true;
        }
        break;
    case QEvent::MouseButtonRelease:
        if (watched == imgMain) {
            imgMainMouseUp();
            return true;
        }
        break;
    case QEvent::MouseMove:
        if (watched == imgMain) {
            const QPoint p = static_cast<QMouseEvent*>(event)->position().toPoint();
            imgMainMouseMove(p.x(), p.y());
            imgMainHover(imgMain->mapTo(sbxMain->viewport(), p));
            return true;
        }
        break;
    case QEvent::Leave:
        if (watched == imgMain) {
            hovering_ = false;
            InspectAgain();
        }
        break;
    case QEvent::Resize:
        if (watched == sbxMain)
            sbxMainResize();
        break;
    default:
        break;
    }
    return QMainWindow::eventFilter(watched, event);
}
