#include "ThumbnailProvider.h"

#include <propsys.h>
#include <thumbcache.h>
#include <wincodec.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <new>

#include "FaultResult.h"
#include "FileError.h"
#include "Module.h"
#include "ScaledRows.h"
#include "StreamSource.h"
#include "TextureReader.h"

namespace tqx {

namespace {

// A 32-bit top-down DIB section, deleted unless handed over with Release().
class DibSection {
public:
    DibSection(std::int32_t width, std::int32_t height)
    {
        BITMAPINFO info{};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height; // top-down
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        info.bmiHeader.biCompression = BI_RGB;
        bitmap_ = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits_, nullptr, 0);
        if (!bitmap_)
            bits_ = nullptr;
    }
    ~DibSection()
    {
        if (bitmap_)
            DeleteObject(bitmap_);
    }
    DibSection(const DibSection&) = delete;
    DibSection& operator=(const DibSection&) = delete;

    std::uint8_t* Bits() const { return static_cast<std::uint8_t*>(bits_); }
    HBITMAP Release()
    {
        const HBITMAP bitmap = bitmap_;
        bitmap_ = nullptr;
        return bitmap;
    }

private:
    HBITMAP bitmap_ = nullptr;
    void* bits_ = nullptr;
};

class ThumbnailProvider final : public IThumbnailProvider, public IInitializeWithStream {
public:
    ThumbnailProvider() { ModuleAddRef(); }
    ~ThumbnailProvider()
    {
        if (stream_)
            stream_->Release();
        ModuleRelease();
    }
    ThumbnailProvider(const ThumbnailProvider&) = delete;
    ThumbnailProvider& operator=(const ThumbnailProvider&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IThumbnailProvider))
            *out = static_cast<IThumbnailProvider*>(this);
        else if (iid == __uuidof(IInitializeWithStream))
            *out = static_cast<IInitializeWithStream*>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, DWORD) override
    {
        if (!stream)
            return E_INVALIDARG;
        std::lock_guard hold(lock_);
        if (stream_)
            return HRESULT_FROM_WIN32(ERROR_ALREADY_INITIALIZED);
        stream->AddRef();
        stream_ = stream;
        return S_OK;
    }

    HRESULT STDMETHODCALLTYPE GetThumbnail(UINT longest, HBITMAP* bitmap, WTS_ALPHATYPE* alpha) override
    {
        if (!bitmap || !alpha)
            return E_INVALIDARG;
        *bitmap = nullptr;
        *alpha = WTSAT_UNKNOWN;
        if (longest < 1 || longest > static_cast<UINT>(INT32_MAX))
            return E_INVALIDARG;
        std::lock_guard hold(lock_);
        if (!stream_)
            return E_UNEXPECTED;
        return Guarded([&]() -> HRESULT {
            TextureReader reader(std::make_unique<StreamSource>(stream_));
            const PictureSize size =
                FitWithin({reader.Width(), reader.Height()}, static_cast<std::int32_t>(longest));
            if (size.Width < 1 || size.Height < 1)
                throw NoPixelsError(reader.Width(), reader.Height()); // no thumbnail to make
            DibSection dib(size.Width, size.Height);
            if (!dib.Bits())
                return E_OUTOFMEMORY;
            const bool carriesAlpha = ReadScaledRows(reader, size, ByteOrder::Bgra, dib.Bits(),
                                                     std::ptrdiff_t(size.Width) * 4);
            *alpha = carriesAlpha ? WTSAT_ARGB : WTSAT_RGB;
            *bitmap = dib.Release();
            return S_OK;
        });
    }

private:
    std::atomic<ULONG> refs_{1};
    std::mutex lock_; // guards stream_ and the reads from it
    IStream* stream_ = nullptr;
};

} // namespace

HRESULT CreateThumbnailProvider(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    auto* provider = new (std::nothrow) ThumbnailProvider;
    if (!provider)
        return E_OUTOFMEMORY;
    const HRESULT hr = provider->QueryInterface(iid, out);
    provider->Release();
    return hr;
}

} // namespace tqx
