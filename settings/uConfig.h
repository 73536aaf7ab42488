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
    // Made, and the group box given its title, when the dialog is first shown: a text box lays its
    // text out as it is made, and a title is placed by its font, which start-up does not need for a
    // dialog it only makes. Until then UserDir() holds the text.
    QLineEdit* Edit1 = nullptr;
    QPushButton* Button1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;

    // The start folder worked out at creation.
    QString StartDir;
    // The fixed start folder: Edit1's text.
    QString UserDir() const;

    // Where BitBtn1 registers the file type; the platform's own by default.
    void SetFileTypeBackend(std::unique_ptr<tqx::TFileTypeBackend> backend);

    void Button1Click();
    // Registers .tqx with the viewer and shows "Done..."; a failure propagates to the caller (the
    // application's error box) and shows nothing.
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent* event) override;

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
    QString userDir_; // Edit1's text until Edit1 is made
};
