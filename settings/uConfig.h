#pragma once

// The settings dialog: where the viewer starts (the last folder browsed or a fixed folder) and the
// button that associates .tqx files with the viewer. Created once at start-up, right after the main
// window; it reads the settings file when created and writes it when destroyed, at program exit.

#include <QDialog>
#include <QString>
#include <memory>

#include "FileTypeRegistration.h"
#include "SettingsFile.h"

class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class TStartFolder;
class TThumbnailViewSetting;

class TForm3 : public QDialog {
    Q_OBJECT
public:
    // `startFolder` is the main window (also the dialog's parent). Without a `thumbnailView` the
    // file's thumbnail-view setting is kept as it is.
    TForm3(QWidget* parent, TStartFolder& startFolder,
           TSettingsLocation location = TSettingsLocation::ForThisProgram());
    TForm3(QWidget* parent, TStartFolder& startFolder, TThumbnailViewSetting& thumbnailView,
           TSettingsLocation location = TSettingsLocation::ForThisProgram());
    ~TForm3() override;

    QGroupBox* GroupBox1;
    QRadioButton* RadioButton1;
    QRadioButton* RadioButton2;
    QLineEdit* Edit1;
    QPushButton* Button1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // The start folder worked out at creation.
    QString StartDir;

    // Where BitBtn1 registers the file type; the platform's own by default.
    void SetFileTypeBackend(std::unique_ptr<tqx::TFileTypeBackend> backend);

    void Button1Click();
    // Registers .tqx with the viewer and shows "Done..."; a failure propagates to the caller (the
    // application's error box) and shows nothing.
    void BitBtn1Click();

private:
    TForm3(QWidget* parent, TStartFolder& startFolder, TThumbnailViewSetting* thumbnailView,
           TSettingsLocation location);
    void FormCreate();
    void FormDestroy();

    TStartFolder& startFolder_;
    std::weak_ptr<const void> startFolderAlive_;
    TThumbnailViewSetting* thumbnailView_ = nullptr;
    std::weak_ptr<const void> thumbnailViewAlive_;
    TSettingsLocation location_;
    std::unique_ptr<tqx::TFileTypeBackend> backend_;
};
