#pragma once

// The main window. It owns, made in this order:
//   the form (TMainForm: the folder tree, the picture pane TPictureScroller, the panel below it),
//     made with the window;
//   its layout for the settings file and the full screen with only the picture (TMainLayout);
//   the shown file's live reload (TShownFile) and the folder conversion (TFolderConvert);
//   the chrome (TMainChrome: the tool bar, the file list and its thumbnails, the status bar, the
//     hidden combo, the compare view, the keys), made on the turn after the window's first frame
//     when a texture from the command line is shown, at once otherwise or whenever something needs
//     it sooner (CompleteWindow). The window is complete when the chrome exists.
// It wires the parts together and shows each load's result in one place (ShowLoaded). Opens files
// from the command line and by dropping (OpenFromOutside.h), saves as BMP or PNG (SaveDialog.h).

#include <QImage>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <memory>

#include "MainChrome.h"
#include "MainForm.h"
#include "MainLayout.h"
#include "ShownPicture.h"
#include "StartFolder.h"
#include "StatusPanelDraw.h"
#include "StatusTexts.h"
#include "ThumbnailViewSetting.h"
#include "WindowLayoutSetting.h"

class QDialog;
class QFileDialog;
class TFolderConvert;
class TShownFile;

class TfrmMain : public QMainWindow,
                 public TMainForm,
                 public TStartFolder,
                 public TThumbnailViewSetting,
                 public TWindowLayoutSetting {
    Q_OBJECT
public:
    explicit TfrmMain(const QStringList& arguments, QWidget* parent = nullptr); // FormCreate incl. command line
    ~TfrmMain() override;

    // Makes the chrome, unless it is made, and shows in it the picture already shown.
    void CompleteWindow();
    bool WindowComplete() const { return chrome_ != nullptr; }
    // The chrome, made first if it is not yet: for the other forms and for tests that drive it.
    TMainChrome& Chrome();
    // The folder shown converted (Ctrl+E, the file list's folder menu).
    TFolderConvert& FolderConvert() const { return *folderConvert_; }

    QString SaveName() const { return saveName_; } // the Save dialog's file name ("" after a reset)
    void SetSettingsDialog(QDialog* dialog) { settingsDialog_ = dialog; } // btnConfigClick shows it modally (exec)
    void SetAboutDialog(QDialog* dialog) { aboutDialog_ = dialog; }       // btnAboutClick shows it modally

    // The settings dialog's view of the browser.
    void NavigateStartFolder(const QString& folder) override;
    QString ShownFolder() const override { return FolderTree1->CurrentFolder(); }
    bool OpenedFromCommandLine() const override { return !named_.isEmpty(); } // whatever became of it
    // The thumbnail view's setting.
    void ShowThumbnailView(bool on) override;
    bool ThumbnailViewShown() const override;
    // The window's layout, for the settings file.
    void ApplyWindowLayout(const TWindowLayout& layout) override;
    TWindowLayout WindowLayout() const override;
    // Full screen with only the picture (F11, a double click on the picture; Esc leaves it).
    void SetPictureOnly(bool on);
    bool PictureOnly() const { return layout_.PictureOnly(); }

    void LoadTexture(const QString& path);
    void LoadBitmapFile(const QString& path);
    void ClearView();

    // The picture the pane shows.
    const QImage& Picture() const { return picture_; }
    // Text of status panel 0..3, and of the pixel inspector (TStatusPanels::kInspectorPanel).
    QString PanelText(int panel) const;
    double Zoom() const { return imgMain->Zoom(); }

    // Opens the last of `paths` that is an existing .tqx or .bmp file, by moving the browser to it
    // and selecting it (the window's drop handler).
    void WMDropFiles(const QStringList& paths);

signals:
    // On the turn of the event loop after the window's first frame, once the browser has come to
    // the command line's file: what the first picture did not need can be done now.
    void FirstPainted();

protected:
    void closeEvent(QCloseEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void FormCreate(const QStringList& arguments);
    void ConnectChrome(); // the chrome's events to the window's handlers
    void ListView1SelectItem(int item, bool selected);
    void FolderTree1Change();
    void ToolButton1Click();
    void btnConfigClick();
    void btnAboutClick();
    void stbMainDrawPanel(QPainter& painter, int panel, const QRect& rect);
    void AfterFirstPaint(); // TFirstFrame: the window completed, the command line's file selected, ShowIcons
    void ShowIcons();       // after the window's first frame: the folders' and files' type icons
    // Moves the browser to the shown `path` and selects it, without loading it again or blanking.
    void AdoptInBrowser(const QString& path);
    void HandleCommandLine(const QStringList& arguments);
    void SetPicture(QImage picture);
    void SetPanel(int panel, const QString& text);
    // Panels 0 to 3: file name, size, pixel format, elapsed time or error.
    void SetPanels(const std::array<QString, 4>& texts);
    void ForgetShownPicture(); // nothing is shown: no words to inspect, no alpha plane
    // The loaders' common part: the picture read into the pane (shown at once), and the one place
    // that shows a load's result (status panels, Save name and button, inspector, live reload).
    TShownPicture LoadPicture(const QString& path, tqx::PictureKind kind);
    void ShowLoaded(const TShownPicture& shown);
    void ReloadShownFile(); // at the same scroll position

    QImage picture_;
    std::unique_ptr<QImage> BlankBitmap; // made by the first ClearView, freed on close
    TShownPicture shown_;                // what the pane shows, or failed to show
    QString saveName_;
    QFileDialog* dlgSave = nullptr; // made on first use: the file dialog is costly to build and rarely needed
    TStatusGlyphs ImageList2;
    QDialog* settingsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    TMainLayout layout_;
    TShownFile* const shownFile_;
    TFolderConvert* const folderConvert_;
    // The command line's file: it keeps the browser in its folder (OpenedFromCommandLine).
    QString named_;
    QString toSelect_;  // the command line's texture, shown and selected after the first frame
    QString notFound_;  // the command line's missing file, whose panels are drawn until the browser moves
    QString adopting_;  // being selected by AdoptInBrowser
    bool iconsShown_ = false;
    // What the settings set before the chrome was made; given to it when it is.
    TChromeSettings chromeSettings_;
    std::unique_ptr<TMainChrome> chrome_; // last: it goes first, with its connections
};
