#pragma once

// The main window: folder tree, picture pane, toolbar, file list and status bar. It wires the parts
// together: the picture pane (TPictureScroller), the toolbar (TViewerToolBar), the loaders and
// their record of the shown picture (ShownPicture.h), the shown file's live reload (TShownFile),
// the Save dialog (SaveDialog.h) and the keyboard commands, and shows each load's result in one
// place. Its controls are made in MainForm.cpp, its keys in MainKeys.cpp. Opens files from the
// command line and by dropping (OpenFromOutside.h), saves as BMP or PNG.

#include <QDialog>
#include <QImage>
#include <QList>
#include <QLocale>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>
#include <optional>

#include "PaneSplitter.h"
#include "PictureScroller.h"
#include "PictureView.h"
#include "ShownPicture.h"
#include "ShellControls.h"
#include "StartFolder.h"
#include "StatusPanelDraw.h"
#include "StatusTexts.h"
#include "ThumbnailViewSetting.h"
#include "WindowLayoutSetting.h"

class QAction;
class QFileDialog;
class QLabel;
class QSplitter;
class QToolButton;
class TImage;
class TShownFile;
class TCompareView;
class TFolderConvert;
class TStatusPanels;
class TThumbnailDelegate;
class TThumbnailMaker;
class TViewerToolBar;

class TfrmMain : public QMainWindow, public TStartFolder, public TThumbnailViewSetting, public TWindowLayoutSetting {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr); // FormCreate incl. command line
    ~TfrmMain() override;

    // The window's controls beyond the picture pane and the folder tree: the tool bar, the file list,
    // the status bar and the hidden combo, their commands and the compare view. A texture from the
    // command line is shown in a window without them, and they are made on the turn after its first
    // paint (AfterFirstPaint); otherwise, and whenever something needs them sooner, at once. Until
    // then their pointers are null, and what the settings dialog and the window's layout set for
    // them is kept and given to them when they are made.
    void CompleteWindow();
    bool WindowComplete() const { return stbMain != nullptr; }

    // Shell browser.
    TPTShellTree* FolderTree1;
    TPTShellList* PTShellList1 = nullptr;
    TPTShellCombo* PTShellCombo1 = nullptr;

    // Controls, for the other forms and for tests that drive them.
    QSplitter* splMain;
    QWidget* Panel1;
    TPictureScroller* sbxMain;
    TImage* imgMain; // sbxMain's
    TPaneSplitter* Splitter1;
    QWidget* Panel2;
    TViewerToolBar* ToolBar = nullptr; // the buttons and lblZoom below are its
    QToolButton* btnSave = nullptr;
    QToolButton* btnConfig = nullptr;
    QToolButton* btnAbout = nullptr;
    QToolButton* btnThumbnails = nullptr; // the file list's thumbnail view, also Ctrl+T
    QToolButton* btnCompare = nullptr;    // the compare view, also Ctrl+K
    QAction* actConvertFolder = nullptr;  // the folder shown converted: Ctrl+E, the file list's folder menu
    // Channel views: red, green, blue and the top (alpha) bits; keys 1-4 on the picture.
    QToolButton* btnRed = nullptr;
    QToolButton* btnGreen = nullptr;
    QToolButton* btnBlue = nullptr;
    QToolButton* btnAlpha = nullptr;
    QToolButton* btnFit = nullptr; // every picture fitted as it loads
    QLabel* lblZoom = nullptr;
    TStatusPanels* stbMain = nullptr;
    QFileDialog* dlgSave;

    QString SaveName() const;                // dlgSave's file name ("" after a reset)

    // The settings dialog's view of the browser.
    void NavigateStartFolder(const QString& folder) override;
    QString ShownFolder() const override;
    bool OpenedFromCommandLine() const override;
    // The thumbnail view's setting.
    void ShowThumbnailView(bool on) override;
    bool ThumbnailViewShown() const override;
    // What makes the file list's thumbnails (tests wait on it).
    TThumbnailMaker& Thumbnails() const { return *thumbnails_; }
    // The shown picture beside another (btnCompare, --compare); its text in status panel 3.
    TCompareView& Compare() const { return *compare_; }
    // The folder shown converted (btnConvertFolder).
    TFolderConvert& FolderConvert() const { return *folderConvert_; }
    // Thumbnail size, 64 to 256 pixels (Ctrl+plus and Ctrl+minus on the grid).
    void SetThumbnailSize(int pixels);
    // The window's layout (MainLayout.cpp), for the settings file.
    void ApplyWindowLayout(const TWindowLayout& layout) override;
    TWindowLayout WindowLayout() const override;
    // Full screen with only the picture (F11, a double click on the picture; Esc leaves it).
    void SetPictureOnly(bool on);
    bool PictureOnly() const { return beforePictureOnly_.has_value(); }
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

signals:
    // On the turn of the event loop after the window's first paint, once the browser has come to
    // the command line's texture: what the first picture did not need can be done now.
    void FirstPainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override; // the picture's first paint

private:
    void CreateControls(); // MainForm.cpp: the picture pane, the folder tree, the panes' layout
    void CreateChrome();   // MainForm.cpp: the rest of the controls (CompleteWindow)
    void ApplyPaneLayout(const TWindowLayout& layout);   // the tree's width, the list's height
    void ApplyChromeLayout(const TWindowLayout& layout); // the list's columns, the thumbnail size, Fit
    void FormCreate(const QStringList& arguments);
    void FormClose();
    void ListView1SelectItem(int item, bool selected);
    void FolderTree1Change();
    void ToolButton1Click();
    void btnConfigClick();
    void btnAboutClick();
    void stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect);
    // Once the window's first paint is on its way to the screen (the picture or the status bar
    // painted, whichever comes first), AfterFirstPaint runs on the next turn of the event loop.
    void FirstPaintSeen();
    void AfterFirstPaint(); // the window completed, the command line's texture selected, ShowIcons
    void ShowIcons(); // after the window's first paint: the folders' and files' type icons
    // Moves the browser to the shown `path` and selects it, without loading it again or blanking.
    void AdoptInBrowser(const QString& path);
    void HandleCommandLine(const QStringList& arguments);
    // The command line's texture read into the pane before the rest of the window is made, its Save
    // name set; false if it failed (then shown_ holds the failure).
    bool LoadFirstPicture(const QString& path);
    void SetPicture(QImage picture);
    void SetPanel(int panel, const QString& text);
    // Panels 0 to 3: file name, size, pixel format, elapsed time or error.
    void SetPanels(const std::array<QString, 4>& texts);
    void ForgetShownPicture(); // nothing is shown: no words to inspect, no alpha plane
    // The loaders' common part: the picture read into the pane (shown at once), and the one place
    // that shows a load's result (status panels, Save name and button, inspector, live reload).
    TShownPicture LoadPicture(const QString& path, tqx::PictureKind kind);
    void ShowLoaded(const TShownPicture& shown);

    // Keyboard commands: the picture's keys act while the picture control has the focus, Ctrl+C and
    // Esc anywhere in the window except where text is being edited.
    void CreateActions();
    void UpdateActions();

    // Zoom label, inspector, channel views, keyboard browsing and copying, on the picture.
    void sbxMainZoomChanged(double zoom);
    void InspectAgain();
    void ChannelButtonToggled();
    void MakeAlphaPlane(const TShownPicture& shown);
    void BrowseList(int step);
    void CopyPicture();
    void EscapePressed(); // leaves full screen, else closes the window
    void FitLoadedPicture(); // when Fit is on
    void ReloadShownFile(); // at the same scroll position

    QImage picture_;
    std::unique_ptr<QImage> BlankBitmap; // made by the first ClearView, freed on close
    QString saveName_;
    TStatusGlyphs ImageList2;
    QDialog* settingsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    QImage alphaPlane_;                  // the shown texture's top bits, made only for the alpha views
    TShownPicture shown_;                // what the pane shows, or failed to show
    TShownFile* shownFile_;
    TCompareView* compare_ = nullptr;
    TFolderConvert* folderConvert_;
    // Commands on the picture (sbxMain's), and on the window.
    QList<QAction*> pictureActions_;
    QAction* actCopy_ = nullptr;
    QAction* actClose_ = nullptr;
    QAction* actThumbnails_ = nullptr;
    QAction* actFullScreen_ = nullptr;
    // The layout when the picture went full screen, kept for leaving it and for the settings.
    std::optional<TWindowLayout> beforePictureOnly_;
    TThumbnailMaker* thumbnails_ = nullptr;
    TThumbnailDelegate* thumbnailDelegate_ = nullptr;
    // Set for the controls before CompleteWindow made them: the thumbnail view, the window's layout.
    std::optional<bool> keptThumbnailView_;
    std::optional<TWindowLayout> keptLayout_;
    QString toSelect_;            // the command line's texture, shown and selected after the first paint
    QString adopting_;            // being selected by AdoptInBrowser
    bool iconsRequested_ = false; // AfterFirstPaint is on its way
    bool iconsShown_ = false;
};
