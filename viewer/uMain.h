#pragma once

// The main window: folder tree, picture pane, toolbar, file list and status bar; loading textures
// and BMP files, panning, opening files from the command line and by dropping, saving as BMP.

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

#include "ShellControls.h"

class QFileDialog;
class QScrollArea;
class QSplitter;
class QToolBar;
class QToolButton;
class TImage;
class TStatusPanels;

// Elapsed time of a load for the status bar: seconds with two decimals in the locale's decimal
// separator and " s", e.g. "0.02 s".
QString ElapsedText(qint64 milliseconds, const QLocale& locale = QLocale());

class TfrmMain : public QMainWindow {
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
    TStatusPanels* stbMain;
    QFileDialog* dlgSave;

    QString SaveName() const;                // dlgSave's file name ("" after a reset)
    void SetSettingsDialog(QDialog* dialog); // btnConfigClick shows it modally (exec)
    void SetAboutDialog(QDialog* dialog);    // btnAboutClick shows it modally

    void LoadTexture(const QString& path);
    void LoadBitmapFile(const QString& path);
    void ClearView();

    // The picture the pane shows.
    const QImage& Picture() const { return picture_; }
    // Text of status panel 0..3.
    QString PanelText(int panel) const;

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

    QImage picture_;
    std::unique_ptr<QImage> BlankBitmap; // made by the first ClearView, freed on close
    QString saveName_;
    QCursor handCursor_;                 // custom cursor 1
    std::array<QIcon, 3> ImageList2;     // status glyphs: landscape, channels, stopwatch
    QDialog* settingsDialog_ = nullptr;
    QDialog* aboutDialog_ = nullptr;
    bool Dragging = false;
    int DragStartX = 0;
    int DragStartY = 0;
};
