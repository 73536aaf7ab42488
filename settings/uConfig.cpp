#include "uConfig.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <cstdio>
#include <exception>

#include "HandlerErrors.h"
#include "IniFile.h"
#include "StartFolder.h"
#include "ThumbnailViewSetting.h"

#ifndef _WIN32
#include "FreedesktopBackend.h"
#endif

namespace {

std::unique_ptr<tqx::TFileTypeBackend> PlatformBackend()
{
#ifdef _WIN32
    return std::make_unique<tqx::TWin32RegistryBackend>();
#else
    return std::make_unique<TFreedesktopBackend>();
#endif
}

} // namespace

TForm3::TForm3(QWidget* parent, TStartFolder& startFolder, TThumbnailViewSetting& thumbnailView,
               TSettingsLocation location)
    : TForm3(parent, startFolder, &thumbnailView, std::move(location))
{
}

TForm3::TForm3(QWidget* parent, TStartFolder& startFolder, TSettingsLocation location)
    : TForm3(parent, startFolder, nullptr, std::move(location))
{
}

TForm3::TForm3(QWidget* parent, TStartFolder& startFolder, TThumbnailViewSetting* thumbnailView,
               TSettingsLocation location)
    : QDialog(parent), startFolder_(startFolder), startFolderAlive_(startFolder.Alive()), thumbnailView_(thumbnailView),
      thumbnailViewAlive_(thumbnailView ? thumbnailView->Alive() : std::weak_ptr<const void>()),
      location_(std::move(location)), backend_(PlatformBackend())
{
    setObjectName(QStringLiteral("Form3"));
    setWindowTitle(QStringLiteral("Settings"));
    setFixedSize(256, 207);

    GroupBox1 = new QGroupBox(this); // its title and Edit1 come with the first showEvent
    GroupBox1->setGeometry(8, 8, 241, 105);
    RadioButton1 = new QRadioButton(QStringLiteral("Remember last browsed"), GroupBox1);
    RadioButton1->setGeometry(8, 20, 225, 17);
    RadioButton1->setChecked(true);
    RadioButton2 = new QRadioButton(QStringLiteral("Always start in directory:"), GroupBox1);
    RadioButton2->setGeometry(8, 44, 225, 17);
    Button1 = new QPushButton(QStringLiteral("..."), GroupBox1);
    Button1->setGeometry(205, 68, 24, 21);
    BitBtn1 = new QPushButton(QStringLiteral("Acossiate .tqx files with TQX Viewer"), this);
    BitBtn1->setGeometry(8, 120, 241, 25);
    BitBtn1->setAutoDefault(false);
    BitBtn2 = new QPushButton(QStringLiteral("OK"), this);
    BitBtn2->setGeometry(8, 176, 241, 25);
    BitBtn2->setDefault(true);

    connect(Button1, &QPushButton::clicked, this, &TForm3::Button1Click);
    connect(BitBtn1, &QPushButton::clicked, this, [this] { GuardHandler([this] { BitBtn1Click(); }); });
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::accept);

    FormCreate();
}

TForm3::~TForm3()
{
    FormDestroy();
}

QString TForm3::UserDir() const
{
    return Edit1 ? Edit1->text() : userDir_;
}

void TForm3::showEvent(QShowEvent* event)
{
    if (!Edit1) {
        GroupBox1->setTitle(QStringLiteral("Default browse directory"));
        Edit1 = new QLineEdit(userDir_, GroupBox1);
        Edit1->setGeometry(24, 68, 177, 21);
        // In the tab order where the form has it: after the radio buttons, before the "..." button.
        setTabOrder(RadioButton2, Edit1);
        setTabOrder(Edit1, Button1);
        Edit1->show();
    }
    QDialog::showEvent(event);
}

void TForm3::SetFileTypeBackend(std::unique_ptr<tqx::TFileTypeBackend> backend)
{
    backend_ = std::move(backend);
}

void TForm3::FormCreate()
{
    const TViewerSettings settings = location_.Load();
    RadioButton1->setChecked(settings.Remember);
    RadioButton2->setChecked(!settings.Remember);
    userDir_ = settings.UserDir;
    StartDir = RadioButton1->isChecked() ? settings.LastDir : userDir_;
    if (StartDir.isEmpty()) {
        StartDir = location_.ExeFolder();
        if (!StartDir.endsWith(QLatin1Char('/')))
            StartDir += QLatin1Char('/');
    }
    // A file named on the command line keeps the browser in its folder. A start folder that
    // has gone since is replaced by its nearest existing parent by the browser.
    if (!startFolder_.OpenedFromCommandLine())
        startFolder_.NavigateStartFolder(StartDir);
    if (thumbnailView_)
        thumbnailView_->ShowThumbnailView(settings.ThumbnailView);
}

void TForm3::FormDestroy()
{
    TViewerSettings settings;
    settings.Remember = RadioButton1->isChecked();
    settings.UserDir = UserDir();
    // Without the main window (already gone) the last folder stays as it was.
    const bool alive = !startFolderAlive_.expired();
    settings.LastDir = alive ? startFolder_.ShownFolder() : location_.Load().LastDir;
    settings.ThumbnailView = thumbnailView_ && !thumbnailViewAlive_.expired() ? thumbnailView_->ThumbnailViewShown()
                                                                              : location_.Load().ThumbnailView;
    try {
        location_.Save(settings);
    } catch (const std::exception& e) {
        // The program is ending: say so on standard error and go on closing.
        std::fprintf(stderr, "TQX Viewer: the settings were not saved: %s\n", e.what());
    }
}

void TForm3::Button1Click()
{
    const QString folder = QFileDialog::getExistingDirectory(this, QStringLiteral("Select directory"),
                                                             Edit1->text(), QFileDialog::ShowDirsOnly);
    if (!folder.isEmpty())
        Edit1->setText(QDir::toNativeSeparators(folder));
}

void TForm3::BitBtn1Click()
{
    const QString exeName = QDir::toNativeSeparators(QCoreApplication::applicationFilePath());
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", exeName.toStdString(), 1, true, *backend_);
    QMessageBox::information(this, windowTitle(), QStringLiteral("Done..."));
}
