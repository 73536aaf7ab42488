#pragma once

// Converting the folder shown, from the window: its textures into PNG or BMP files, or its BMP
// and PNG files into textures of a chosen layout, into a folder the user picks. The jobs are
// tqxconv's: planned by its planner (output names, clashes) and run by its RunJob, so the files and
// the messages are the same. They run on a thread of their own, one at a time, behind a progress
// dialog with a count and a cancel button; existing outputs are overwritten, or skipped, only after
// one question for the whole batch; the errors are listed at the end with their messages.

#include <QDialog>
#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "BatchPlan.h"
#include "CommandLine.h"
#include "TextureFormat.h"

class QComboBox;
class QLineEdit;
class QProgressDialog;
class QPushButton;

enum class TFolderOutput { Png, Bmp, Texture };

struct TFolderConvertRequest {
    QString Folder; // whose files are converted (not its sub-folders)
    QString Target; // where the outputs go, made when missing
    TFolderOutput Output = TFolderOutput::Png;
    tqx::TChannelBits Layout{5, 6, 5, 0}; // with Texture
};

// tqxconv's options for the request, its inputs the folder's files that it takes (textures, or
// BMP and PNG files for textures) in name order. Throws tqx::FileError "Cannot open folder
// PATH" when the folder cannot be listed.
tqxconv::Options FolderOptions(const TFolderConvertRequest& request);

// The jobs whose output already exists (a dangling link too), by index.
std::vector<std::size_t> ExistingOutputs(const std::vector<tqxconv::Job>& jobs);

// One failed job: its input's file name and the message.
struct TFolderError {
    QString Input;
    QString Message;
};

// Runs jobs on a thread of its own, one after another, and reports on the window's thread.
class TFolderConvertRun : public QObject {
    Q_OBJECT
public:
    explicit TFolderConvertRun(QObject* parent = nullptr);
    ~TFolderConvertRun() override; // cancels and waits for the job under way

    void Start(tqxconv::Options options, std::vector<tqxconv::Job> jobs);
    // No job starts after this; the one under way finishes (its output complete, or none).
    void Cancel() { cancelled_ = true; }
    bool Running() const { return running_; }
    const std::vector<TFolderError>& Errors() const { return errors_; }
    int Done() const { return done_; }

signals:
    void Progress(int done, int total);
    void Finished(bool cancelled);

private:
    std::atomic<bool> cancelled_{false};
    bool running_ = false;
    int done_ = 0;
    std::vector<TFolderError> errors_;
    std::jthread worker_;
};

// What the user asks for: the output kind, the layout for textures, the target folder.
class TFolderConvertDialog : public QDialog {
    Q_OBJECT
public:
    TFolderConvertDialog(const QString& folder, QWidget* parent = nullptr);
    std::optional<TFolderConvertRequest> Request() const; // none while the layout or target is wrong

    QComboBox* cmbOutput;
    QLineEdit* edtLayout;
    QLineEdit* edtTarget;
    QPushButton* btnBrowse;
    QPushButton* btnOk;

private:
    void Check();
    QString folder_;
};

enum class TOverwriteAnswer { Overwrite, Skip, Cancel };

// The whole command, on the window: ask, plan, ask about existing outputs once, run, report.
class TFolderConvert : public QObject {
    Q_OBJECT
public:
    explicit TFolderConvert(QWidget& window);

    // Each step's question, a dialog unless replaced (tests answer them).
    std::function<std::optional<TFolderConvertRequest>(const QString& folder)> Ask;
    std::function<TOverwriteAnswer(int existing, const QString& target)> AskOverwrite;
    std::function<void(const QString& summary, const QStringList& errors)> Report;

    // Converts `folder` as the user chooses; returns at once, the work going on behind the
    // progress dialog.
    void Run(const QString& folder);
    // Plans and starts the request (after the question about existing outputs).
    void Start(const TFolderConvertRequest& request);

    TFolderConvertRun* CurrentRun() const { return run_.get(); }
    QProgressDialog* Progress() const { return progress_; }

signals:
    void Finished();

private:
    void RunFinished(bool cancelled);

    QWidget& window_;
    std::unique_ptr<TFolderConvertRun> run_;
    QProgressDialog* progress_ = nullptr;
    int skipped_ = 0;
    QString target_;
};
