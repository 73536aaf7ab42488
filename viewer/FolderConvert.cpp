#include "FolderConvert.h"

#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QProgressDialog>
#include <QPushButton>

#include <algorithm>
#include <filesystem>
#include <system_error>
#include <utility>

#include "BatchJob.h"
#include "FsPath.h"
#include "FileError.h"
#include "TextureLayout.h"

namespace fs = std::filesystem;

namespace {

// The errors shown in the report's text; the rest are in its details.
constexpr int kErrorsShown = 10;

QString FileNameText(const fs::path& path)
{
    return FromFsPath(path.filename());
}

} // namespace

tqxconv::Options FolderOptions(const TFolderConvertRequest& request)
{
    tqxconv::Options options;
    if (request.Output == TFolderOutput::Texture)
        options.encode = request.Layout;
    else
        options.format = request.Output == TFolderOutput::Png ? tqx::PictureFormat::Png : tqx::PictureFormat::Bmp;
    options.outputDir = ToFsPath(request.Target);

    const fs::path folder = ToFsPath(request.Folder);
    std::error_code ec;
    fs::directory_iterator it(folder, ec);
    if (ec)
        throw tqx::FileError(tqx::ErrorCode::CannotOpen, "Cannot open folder " + tqx::PathText(folder));
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        std::error_code typeError;
        if (it->is_regular_file(typeError) && tqxconv::HasInputExtension(options, it->path().filename()))
            options.paths.push_back(it->path());
    }
    if (ec)
        throw tqx::FileError(tqx::ErrorCode::CannotOpen, "Cannot open folder " + tqx::PathText(folder));
    std::sort(options.paths.begin(), options.paths.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().native() < b.filename().native(); });
    return options;
}

std::vector<std::size_t> ExistingOutputs(const std::vector<tqxconv::Job>& jobs)
{
    std::vector<std::size_t> existing;
    for (std::size_t i = 0; i < jobs.size(); ++i) {
        if (!jobs[i].error.empty() || jobs[i].output.empty())
            continue;
        std::error_code ec;
        const fs::file_type type = fs::symlink_status(jobs[i].output, ec).type();
        if (type != fs::file_type::not_found && type != fs::file_type::none)
            existing.push_back(i);
    }
    return existing;
}

// ---------------------------------------------------------------------------------------------------
// TFolderConvertRun

TFolderConvertRun::TFolderConvertRun(QObject* parent)
    : QObject(parent)
{
}

TFolderConvertRun::~TFolderConvertRun()
{
    cancelled_ = true;
    if (worker_.joinable())
        worker_.join(); // its reports still queued for this object are dropped with it
}

void TFolderConvertRun::Start(tqxconv::Options options, std::vector<tqxconv::Job> jobs)
{
    if (running_)
        return;
    running_ = true;
    cancelled_ = false;
    done_ = 0;
    errors_.clear();
    const int total = int(jobs.size());
    worker_ = std::jthread([this, options = std::move(options), jobs = std::move(jobs), total] {
        tqxconv::OutputFolders folders;
        for (const tqxconv::Job& job : jobs) {
            if (cancelled_)
                break;
            tqxconv::Result result = tqxconv::RunJob(options, job, folders);
            QMetaObject::invokeMethod(
                this,
                [this, total, ok = result.ok, input = FileNameText(job.input),
                 message = QString::fromStdString(result.text)] {
                    ++done_;
                    if (!ok)
                        errors_.push_back({input, message});
                    emit Progress(done_, total);
                },
                Qt::QueuedConnection);
        }
        QMetaObject::invokeMethod(
            this,
            [this, cancelled = bool(cancelled_)] {
                running_ = false;
                emit Finished(cancelled);
            },
            Qt::QueuedConnection);
    });
}

// ---------------------------------------------------------------------------------------------------
// TFolderConvertDialog

TFolderConvertDialog::TFolderConvertDialog(const QString& folder, QWidget* parent)
    : QDialog(parent), folder_(folder)
{
    setObjectName(QStringLiteral("dlgConvertFolder"));
    setWindowTitle(QStringLiteral("Convert Folder"));
    cmbOutput = new QComboBox(this);
    cmbOutput->setObjectName(QStringLiteral("cmbOutput"));
    cmbOutput->addItem(QStringLiteral("Textures into PNG files"));
    cmbOutput->addItem(QStringLiteral("Textures into BMP files"));
    cmbOutput->addItem(QStringLiteral("BMP and PNG files into textures"));
    edtLayout = new QLineEdit(QStringLiteral("5-6-5-0"), this);
    edtLayout->setObjectName(QStringLiteral("edtLayout"));
    edtLayout->setToolTip(QStringLiteral("Bits of red, green, blue and alpha, adding up to 16: 5-6-5-0, 5-5-5-1, 4-4-4-4, ..."));
    edtTarget = new QLineEdit(QDir(folder).filePath(QStringLiteral("converted")), this);
    edtTarget->setObjectName(QStringLiteral("edtTarget"));
    btnBrowse = new QPushButton(QStringLiteral("&Browse\u2026"), this);
    btnBrowse->setObjectName(QStringLiteral("btnBrowse"));
    auto* target = new QHBoxLayout;
    target->addWidget(edtTarget, 1);
    target->addWidget(btnBrowse);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    btnOk = buttons->button(QDialogButtonBox::Ok);
    btnOk->setText(QStringLiteral("Convert"));
    auto* form = new QFormLayout(this);
    form->addRow(QStringLiteral("From:"), new QLabel(QDir::toNativeSeparators(folder), this));
    form->addRow(QStringLiteral("&Convert:"), cmbOutput);
    form->addRow(QStringLiteral("&Layout:"), edtLayout);
    auto* into = new QLabel(QStringLiteral("&Into:"), this);
    into->setBuddy(edtTarget);
    form->addRow(into, target);
    form->addRow(buttons);
    setMinimumWidth(460);

    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cmbOutput, &QComboBox::currentIndexChanged, this, &TFolderConvertDialog::Check);
    connect(edtLayout, &QLineEdit::textChanged, this, &TFolderConvertDialog::Check);
    connect(edtTarget, &QLineEdit::textChanged, this, &TFolderConvertDialog::Check);
    connect(btnBrowse, &QPushButton::clicked, this, [this] {
        const QString chosen = QFileDialog::getExistingDirectory(this, QStringLiteral("Convert Into"), edtTarget->text());
        if (!chosen.isEmpty())
            edtTarget->setText(chosen);
    });
    Check();
}

std::optional<TFolderConvertRequest> TFolderConvertDialog::Request() const
{
    TFolderConvertRequest request;
    request.Folder = folder_;
    request.Target = edtTarget->text().trimmed();
    request.Output = TFolderOutput(std::clamp(cmbOutput->currentIndex(), 0, 2));
    if (request.Target.isEmpty())
        return std::nullopt;
    if (request.Output == TFolderOutput::Texture) {
        try {
            request.Layout = tqx::ParseLayout(edtLayout->text().trimmed().toStdString());
        } catch (const tqx::FileError&) {
            return std::nullopt;
        }
    }
    return request;
}

void TFolderConvertDialog::Check()
{
    edtLayout->setEnabled(cmbOutput->currentIndex() == int(TFolderOutput::Texture));
    btnOk->setEnabled(Request().has_value());
}

// ---------------------------------------------------------------------------------------------------
// TFolderConvert

TFolderConvert::TFolderConvert(QWidget& window)
    : QObject(&window), window_(window)
{
    Ask = [this](const QString& folder) -> std::optional<TFolderConvertRequest> {
        TFolderConvertDialog dialog(folder, &window_);
        if (dialog.exec() != QDialog::Accepted)
            return std::nullopt;
        return dialog.Request();
    };
    AskOverwrite = [this](int existing, const QString& target) {
        QMessageBox box(QMessageBox::Question, QStringLiteral("Convert Folder"),
                        QStringLiteral("%1 of the files to write already exist in %2.").arg(existing).arg(target),
                        QMessageBox::NoButton, &window_);
        box.setInformativeText(QStringLiteral("Overwrite them, or leave them and convert the others?"));
        QPushButton* overwrite = box.addButton(QStringLiteral("&Overwrite"), QMessageBox::DestructiveRole);
        QPushButton* skip = box.addButton(QStringLiteral("&Leave Them"), QMessageBox::AcceptRole);
        box.addButton(QMessageBox::Cancel);
        box.setDefaultButton(skip);
        box.exec();
        if (box.clickedButton() == overwrite)
            return TOverwriteAnswer::Overwrite;
        return box.clickedButton() == skip ? TOverwriteAnswer::Skip : TOverwriteAnswer::Cancel;
    };
    Report = [this](const QString& summary, const QStringList& errors) {
        QMessageBox box(errors.isEmpty() ? QMessageBox::Information : QMessageBox::Warning,
                        QStringLiteral("Convert Folder"), summary, QMessageBox::Ok, &window_);
        if (!errors.isEmpty()) {
            QStringList shown = errors.mid(0, kErrorsShown);
            if (errors.size() > kErrorsShown) {
                shown.push_back(QStringLiteral("\u2026 and %1 more (Show Details)").arg(errors.size() - kErrorsShown));
                box.setDetailedText(errors.join(QLatin1Char('\n')));
            }
            box.setInformativeText(shown.join(QLatin1Char('\n')));
        }
        box.exec();
    };
}

void TFolderConvert::Run(const QString& folder)
{
    if ((run_ && run_->Running()) || folder.isEmpty())
        return;
    const std::optional<TFolderConvertRequest> request = Ask ? Ask(folder) : std::nullopt;
    if (request)
        Start(*request);
}

void TFolderConvert::Start(const TFolderConvertRequest& request)
{
    if (run_ && run_->Running())
        return;
    target_ = request.Target;
    skipped_ = 0;
    tqxconv::Options options;
    std::vector<tqxconv::Job> jobs;
    try {
        options = FolderOptions(request);
        jobs = tqxconv::PlanJobs(options);
    } catch (const std::exception& e) {
        Report(QStringLiteral("Nothing was converted."), {QString::fromStdString(e.what())});
        emit Finished();
        return;
    }
    if (jobs.empty()) {
        Report(QStringLiteral("%1 holds nothing to convert.").arg(request.Folder), {});
        emit Finished();
        return;
    }
    const std::vector<std::size_t> existing = ExistingOutputs(jobs);
    if (!existing.empty()) {
        switch (AskOverwrite(int(existing.size()), request.Target)) {
        case TOverwriteAnswer::Cancel:
            emit Finished();
            return;
        case TOverwriteAnswer::Overwrite:
            options.overwrite = true;
            break;
        case TOverwriteAnswer::Skip:
            for (auto i = existing.rbegin(); i != existing.rend(); ++i)
                jobs.erase(jobs.begin() + std::ptrdiff_t(*i));
            skipped_ = int(existing.size());
            break;
        }
    }

    const int total = int(jobs.size());
    delete progress_;
    progress_ = new QProgressDialog(QStringLiteral("0 of %1").arg(total), QStringLiteral("Cancel"), 0, total, &window_);
    progress_->setObjectName(QStringLiteral("dlgConvertProgress"));
    progress_->setWindowTitle(QStringLiteral("Converting"));
    progress_->setWindowModality(Qt::WindowModal);
    progress_->setAutoClose(false);
    progress_->setAutoReset(false);
    progress_->setMinimumDuration(0);
    // Moved through its bar: the dialog's own setValue runs the event loop (it is modal), and so
    // would take the end of the run inside a report of progress.
    auto* bar = new QProgressBar(progress_);
    bar->setRange(0, total);
    progress_->setBar(bar);
    run_ = std::make_unique<TFolderConvertRun>();
    connect(progress_, &QProgressDialog::canceled, run_.get(), &TFolderConvertRun::Cancel);
    connect(run_.get(), &TFolderConvertRun::Progress, progress_, [dialog = progress_, bar](int done, int all) {
        bar->setValue(done);
        dialog->setLabelText(QStringLiteral("%1 of %2").arg(done).arg(all));
    });
    connect(run_.get(), &TFolderConvertRun::Finished, this, &TFolderConvert::RunFinished);
    progress_->show();
    run_->Start(std::move(options), std::move(jobs));
}

void TFolderConvert::RunFinished(bool cancelled)
{
    const int total = progress_ ? progress_->maximum() : 0;
    if (progress_) {
        progress_->hide();
        progress_->deleteLater();
        progress_ = nullptr;
    }
    const std::vector<TFolderError>& errors = run_->Errors();
    QString summary = QStringLiteral("%1 of %2 files converted into %3")
                          .arg(run_->Done() - int(errors.size()))
                          .arg(total)
                          .arg(target_);
    if (skipped_ > 0)
        summary += QStringLiteral(", %1 left as they were").arg(skipped_);
    if (cancelled)
        summary += QStringLiteral("; cancelled");
    summary += errors.empty() ? QLatin1String(".") : QLatin1String("; these failed:");
    QStringList lines;
    for (const TFolderError& e : errors)
        lines.push_back(e.Input + QStringLiteral(": ") + e.Message);
    Report(summary, lines);
    emit Finished();
}
