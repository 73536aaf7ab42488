#pragma once

// The main window: folder tree, picture pane, toolbar, file list and status bar; loading textures
// and BMP files, panning, opening files from the command line and by dropping, saving as BMP.

#include <QDateTime>
#include <QDialog>
#include <QCursor>
#include <QIcon>
#include <QImage>
#include <QLocale>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "PictureView.h"
#include "PixelInspector.h"
#include "ShellControls.h"
#include "StartFolder.h"

class QFileDialog;
class QFileSystemWatcher;
class QLabel;
class QTimer;
class QWheelEvent;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class TImage;
class TStatusPanels;

// Elapsed time of a load for the status bar: seconds with two decimals in the locale's decimal
// separator and " s", e.g. "0.02 s".
QString ElapsedText(qint64 milliseconds, const QLocale& locale = QLocale());

class TfrmMain : public QMainWindow, public TStartFolder {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr); // FormCreate incl. command line
    ~TfrmMain() override;

    // Shell browser.
    TPTShellTree* FolderTree1;
    TPTShellList* PTShellList1;
    TPTShellCombo* PTShellCombo1;

    // Controls, for the other forms and for tests that drive them.
    QSplitter* splMain;
    QWidget* Panel1;
    QScrollArea* sbxMain;
    TImage* imgMain;
    QSplitter* Splitter1;
    QWidget* Panel2;
    QToolBar* ToolBar;
    QToolButton* btnSave;
    QToolButton* btnConfig;
    QToolButton* btnAbout;
    // Channel views: red, green, blue and the top (alpha) bits; keys 1-4 on the picture.
    QToolButton* btnRed;
    QToolButton* btnGreen;
    QToolButton* btnBlue;
    QToolButton* btnAlpha;
    QLabel* lblZoom;
    TStatusPanels* stbMain;
    QFileDialog* dlgSave;

    QString SaveName() const;                // dlgSave's file name ("" after a reset)

    // The settings dialog's view of the browser.
    void NavigateStartFolder(const QString& folder) override;
    QString ShownFolder() const override;
    bool OpenedFromCommandLine() const override;
    void SetSettingsDialog(QDialog* dialog); // btnConfigClick shows it modally (exec)
    void SetAboutDialog(QDialog* dialog);    // btnAboutClick shows it modally

    void LoadTexture(const QString& path);
    void LoadBitmapFile(const QString& path);
    void ClearView();

    // The picture the pane shows.
    const QImage& Picture() const { return picture_; }
    // Text of status panel 0..3, and of the pixel inspector (TStatusPanels::kInspectorPanel).
    QString PanelText(int panel) const;
    double Zoom() const;

    // Opens the last of `paths` that is an existing .tqx or .bmp file, by moving the browser to it
    // and selecting it (the window's drop handler).
    void WMDropFiles(const QStringList& paths);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void FormClose();
    void ListView1SelectItem(int item, bool selected);
    void FolderTree1Change();
    void ToolButton1Click();
    void btnConfigClick();
    void btnAboutClick();
    void imgMainMouseDown(int x, int y);
    void imgMainMouseUp();
    void imgMainMouseMove(int x, int y);
    void sbxMainResize();
    void stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect);
    void HandleCommandLine(const QStringList& arguments);
    void SelectInList(const QString& name, bool byCaption);
    void SetPicture(QImage picture);
    void SetPanel(int panel, const QString& text);

    // Zoom, inspector, channel views, keyboard browsing and copying, on the picture.
    void SetZoom(double zoom, const QPoint& anchor); // keeps the picture point at `anchor` (viewport) in place
    void FitZoom();
    void imgMainMouseWheel(QWheelEvent* event, const QPoint& viewportPos);
    bool imgMainKeyDown(QKeyEvent* event);
    void imgMainHover(const QPoint& viewportPos);
    void InspectAgain();
    void ChannelButtonToggled();
    void MakeAlphaPlane();
    void BrowseList(int step);
    void CopyPicture();

    // Live reload of the shown file.
    struct TFileStamp {
        bool Exists = false;
        qint64 Size = -1;
        QDateTime Modified;
        bool operator==(const TFileStamp&) const = default;
    };
    static TFileStamp StampOf(const QString& path);
    void WatchShownFile(const QString& path, bool texture);
    void StopWatching();
    void ShownFileChanged();
    void ReloadTimerTimeout();

    QImage picture_;
    std::unique_ptr<QImage> BlankBitmap; // made by the first ClearView, freed on close
    QString saveName_;
    QCursor handCursor_;                 // custom cursor 1
    std::array<QIcon, 3> ImageList2;     // status glyphs: landscape, channels, stopwatch
    QDialog* settingsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    QImage alphaPlane_;                  // the shown texture's top bits, made only for the alpha views
    TShownTexture shownTexture_;         // where the shown texture's words are; Path "" for a BMP or none
    bool hovering_ = false;
    QPoint hoverPos_;                    // last mouse position over the picture, viewport coordinates
    int wheelRemainder_ = 0;
    QString shownPath_;                  // the file the view shows (or failed to show), watched on disk
    bool shownIsTexture_ = false;        // and which loader read it
    TFileStamp loadedStamp_;             // shownPath_ as it was when loading started
    TFileStamp settlingStamp_;           // as it was at the last look while waiting for the writer
    QFileSystemWatcher* watcher_;
    QTimer* reloadTimer_;
    bool Dragging = false;
    int DragStartX = 0;
    int DragStartY = 0;
};
