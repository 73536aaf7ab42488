#pragma once

// The file list's view as a setting: thumbnails (true) or details. The settings dialog reads it
// from the settings file at start-up and keeps it at exit; the main window implements it.

#include <memory>

class TThumbnailViewSetting {
public:
    virtual void ShowThumbnailView(bool on) = 0;
    virtual bool ThumbnailViewShown() const = 0;

    // Expires when the implementer is destroyed: a dialog that outlives it asks it nothing then.
    std::weak_ptr<const void> Alive() const { return alive_; }

protected:
    TThumbnailViewSetting() = default;
    ~TThumbnailViewSetting() = default;
    TThumbnailViewSetting(const TThumbnailViewSetting&) = delete;
    TThumbnailViewSetting& operator=(const TThumbnailViewSetting&) = delete;

private:
    std::shared_ptr<const void> alive_ = std::make_shared<int>(0);
};
