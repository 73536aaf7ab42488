#pragma once

// What the settings dialog needs of the main window at start-up and at exit: where the browser is,
// moving it, and whether a file was named on the command line (then the start folder is left
// alone). The main window implements it; the settings dialog knows nothing else of it but
// the thumbnail view's setting (ThumbnailViewSetting.h), an interface of its own.

#include <QString>
#include <memory>

class TStartFolder {
public:
    // Moves the folder tree and the file list to `folder` (or its nearest existing parent).
    virtual void NavigateStartFolder(const QString& folder) = 0;
    // The folder the tree shows now.
    virtual QString ShownFolder() const = 0;
    // True if a file was named on the command line: the browser stays in its folder whether it
    // was shown, could not be read or is not there, so the start folder never replaces it.
    virtual bool OpenedFromCommandLine() const = 0;
    // Expires when the implementer is destroyed, before any of the widgets it owns: a dialog that
    // outlives it (or is destroyed with it) asks it nothing once this has expired.
    std::weak_ptr<const void> Alive() const { return alive_; }

protected:
    TStartFolder() = default;
    ~TStartFolder() = default;
    TStartFolder(const TStartFolder&) = delete;
    TStartFolder& operator=(const TStartFolder&) = delete;

private:
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};
