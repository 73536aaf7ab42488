#include "Decoder.h"

#include <wincodec.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <new>
#include <utility>

#include "Guids.h"
#include "Module.h"
#include "StreamSource.h"
#include "FaultResult.h"
#include "FileError.h"
#include "TqxFrame.h"

namespace tqx {

namespace {

// Textures carry no resolution; WIC's default.
constexpr double kDotsPerInch = 96.0;

// The texture a decoder was initialised with, shared with its frames, which may outlive it. The
// reader keeps state between reads, so one call at a time uses it.
struct OpenTexture {
    explicit OpenTexture(IStream* stream) : frame(std::make_unique<StreamSource>(stream)) {}
    std::mutex lock;
    TqxFrame frame;
};

class Frame final : public IWICBitmapFrameDecode {
public:
    explicit Frame(std::shared_ptr<OpenTexture> texture) : texture_(std::move(texture)) { ModuleAddRef(); }
    ~Frame() { ModuleRelease(); }
    Frame(const Frame&) = delete;
    Frame& operator=(const Frame&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IWICBitmapSource) ||
            iid == __uuidof(IWICBitmapFrameDecode)) {
            *out = static_cast<IWICBitmapFrameDecode*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    HRESULT STDMETHODCALLTYPE GetSize(UINT* width, UINT* height) override
    {
        if (!width || !height)
            return E_INVALIDARG;
        *width = static_cast<UINT>(texture_->frame.Width());
        *height = static_cast<UINT>(texture_->frame.Height());
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetPixelFormat(WICPixelFormatGUID* format) override
    {
        if (!format)
            return E_INVALIDARG;
        *format = texture_->frame.HasAlpha() ? GUID_WICPixelFormat32bppBGRA : GUID_WICPixelFormat24bppBGR;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetResolution(double* dpiX, double* dpiY) override
    {
        if (!dpiX || !dpiY)
            return E_INVALIDARG;
        *dpiX = kDotsPerInch;
        *dpiY = kDotsPerInch;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE CopyPixels(const WICRect* rect, UINT stride, UINT size, BYTE* buffer) override
    {
        return Guarded([&] {
            FrameRect asked;
            if (rect)
                asked = FrameRect{rect->X, rect->Y, rect->Width, rect->Height};
            std::lock_guard hold(texture_->lock);
            switch (texture_->frame.CopyPixels(rect ? &asked : nullptr, stride, size, buffer)) {
            case CopyResult::Done:
                return S_OK;
            case CopyResult::BufferTooSmall:
                return WINCODEC_ERR_INSUFFICIENTBUFFER;
            default:
                return E_INVALIDARG;
            }
        });
    }

    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        if (reader)
            *reader = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    // A texture has no colour profile: none, which is an answer, not a fault.
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT* count) override
    {
        if (!count)
            return E_INVALIDARG;
        *count = 0;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        if (thumbnail)
            *thumbnail = nullptr;
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }

private:
    std::atomic<ULONG> refs_{1};
    std::shared_ptr<OpenTexture> texture_;
};

class Decoder final : public IWICBitmapDecoder {
public:
    Decoder() { ModuleAddRef(); }
    ~Decoder() { ModuleRelease(); }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IWICBitmapDecoder)) {
            *out = static_cast<IWICBitmapDecoder*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override
    {
        const ULONG left = --refs_;
        if (left == 0)
            delete this;
        return left;
    }

    // The checks Initialize makes, with the stream left where it was.
    HRESULT STDMETHODCALLTYPE QueryCapability(IStream* stream, DWORD* capability) override
    {
        if (!stream || !capability)
            return E_INVALIDARG;
        *capability = 0;
        ULARGE_INTEGER position{};
        const LARGE_INTEGER zero{};
        HRESULT hr = stream->Seek(zero, STREAM_SEEK_CUR, &position);
        if (FAILED(hr))
            return hr;
        hr = Guarded([&] {
            OpenTexture probe(stream);
            *capability = WICBitmapDecoderCapabilityCanDecodeAllImages;
            return S_OK;
        });
        LARGE_INTEGER back;
        back.QuadPart = static_cast<LONGLONG>(position.QuadPart);
        stream->Seek(back, STREAM_SEEK_SET, nullptr);
        // A texture the checks refuse is one this decoder cannot decode: an answer, not a fault.
        return hr == WINCODEC_ERR_BADIMAGE || hr == WINCODEC_ERR_UNKNOWNIMAGEFORMAT ? S_OK : hr;
    }
    HRESULT STDMETHODCALLTYPE Initialize(IStream* stream, WICDecodeOptions) override
    {
        if (!stream)
            return E_INVALIDARG;
        return Guarded([&] {
            std::lock_guard hold(lock_);
            if (texture_)
                return WINCODEC_ERR_WRONGSTATE;
            texture_ = std::make_shared<OpenTexture>(stream);
            return S_OK;
        });
    }
    HRESULT STDMETHODCALLTYPE GetContainerFormat(GUID* format) override
    {
        if (!format)
            return E_INVALIDARG;
        *format = kContainerFormat;
        return S_OK;
    }
    // WIC's own description of this decoder, from the keys registration wrote.
    HRESULT STDMETHODCALLTYPE GetDecoderInfo(IWICBitmapDecoderInfo** info) override
    {
        if (!info)
            return E_INVALIDARG;
        *info = nullptr;
        IWICImagingFactory* factory = nullptr;
        HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                      IID_PPV_ARGS(&factory));
        if (FAILED(hr))
            return hr;
        IWICComponentInfo* component = nullptr;
        hr = factory->CreateComponentInfo(kDecoderClsid, &component);
        factory->Release();
        if (FAILED(hr))
            return hr;
        hr = component->QueryInterface(IID_PPV_ARGS(info));
        component->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE CopyPalette(IWICPalette*) override { return WINCODEC_ERR_PALETTEUNAVAILABLE; }
    HRESULT STDMETHODCALLTYPE GetMetadataQueryReader(IWICMetadataQueryReader** reader) override
    {
        if (reader)
            *reader = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetPreview(IWICBitmapSource** preview) override
    {
        if (preview)
            *preview = nullptr;
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetColorContexts(UINT, IWICColorContext**, UINT*) override
    {
        return WINCODEC_ERR_UNSUPPORTEDOPERATION;
    }
    HRESULT STDMETHODCALLTYPE GetThumbnail(IWICBitmapSource** thumbnail) override
    {
        if (thumbnail)
            *thumbnail = nullptr;
        return WINCODEC_ERR_CODECNOTHUMBNAIL;
    }
    HRESULT STDMETHODCALLTYPE GetFrameCount(UINT* count) override
    {
        if (!count)
            return E_INVALIDARG;
        std::lock_guard hold(lock_);
        if (!texture_)
            return WINCODEC_ERR_NOTINITIALIZED;
        *count = 1;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetFrame(UINT index, IWICBitmapFrameDecode** frame) override
    {
        if (!frame)
            return E_INVALIDARG;
        *frame = nullptr;
        return Guarded([&] {
            std::lock_guard hold(lock_);
            if (!texture_)
                return WINCODEC_ERR_NOTINITIALIZED;
            if (index != 0)
                return WINCODEC_ERR_FRAMEMISSING;
            *frame = new Frame(texture_);
            return S_OK;
        });
    }

private:
    std::atomic<ULONG> refs_{1};
    std::mutex lock_; // guards texture_
    std::shared_ptr<OpenTexture> texture_;
};

} // namespace

HRESULT CreateDecoder(REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    return Guarded([&] {
        auto* decoder = new Decoder;
        const HRESULT hr = decoder->QueryInterface(iid, out);
        decoder->Release();
        return hr;
    });
}

} // namespace tqx
