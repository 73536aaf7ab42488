// The WIC client of the Wine check (.ci/wine-wic.sh), a program of the tests' own that knows
// nothing of textures: it links only windowscodecs and ole32 and reads pictures as any Windows
// program does.
//   wic_read.exe OUTDIR FILE...
// Each FILE is opened with IWICImagingFactory::CreateDecoderFromFilename, its frame converted to
// 32bppBGRA with IWICFormatConverter and written to OUTDIR\<file name>.pam (RGB_ALPHA). One line a
// file:
//   ok NAME WIDTH HEIGHT FORMAT    FORMAT the frame's own: bgr24, bgra32 or other
//   refused NAME HRESULT STEP      a failing HRESULT, and the call that gave it
// On each file read it also checks that it has one frame (a second is missing); CopyPixels'
// refusals (a rectangle past the edge, a stride below a row, a buffer a byte short) and that a
// rectangle inside, copied at an odd stride, is that part of the whole frame; that a decoder made
// for the container format (IWICImagingFactory::CreateDecoder) says with QueryCapability that it
// decodes the file, leaving the stream where it was; and once, the decoder's description as WIC
// gives it (info lines). Of a refused file, such a decoder must answer that it cannot decode it
// (no capabilities, -1 standing for a failed call).
// A failed check prints a FAIL line. Exits 0 when every file was read or refused cleanly and every
// check held, 1 otherwise.

#include <windows.h>
#include <wincodec.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "ComHelpers.h"

using wine_tests::Narrow;
using wine_tests::Ref;

namespace {

int failures = 0;

void Fail(const std::string& name, const std::string& what)
{
    std::printf("FAIL %s %s\n", name.c_str(), what.c_str());
    ++failures;
}

std::string Hex(HRESULT hr)
{
    char text[16];
    std::snprintf(text, sizeof text, "0x%08lx", static_cast<unsigned long>(hr));
    return text;
}

// A string property of the decoder's description, through its two-call size protocol.
template <typename Getter>
std::wstring InfoText(Getter get)
{
    UINT size = 0;
    if (FAILED(get(0u, nullptr, &size)) || size == 0)
        return L"<none>";
    std::wstring text(size, L'\0');
    if (FAILED(get(size, text.data(), &size)))
        return L"<none>";
    text.resize(wcslen(text.c_str()));
    return text;
}

void PrintInfo(IWICBitmapDecoder* decoder)
{
    Ref<IWICBitmapDecoderInfo> info;
    HRESULT hr = decoder->GetDecoderInfo(info.Put());
    if (FAILED(hr)) {
        Fail("decoder", "GetDecoderInfo " + Hex(hr));
        return;
    }
    auto* i = info.Get();
    std::printf("info FriendlyName=%s\n", Narrow(InfoText([&](UINT n, WCHAR* s, UINT* got) {
                                              return i->GetFriendlyName(n, s, got);
                                          })).c_str());
    std::printf("info FileExtensions=%s\n", Narrow(InfoText([&](UINT n, WCHAR* s, UINT* got) {
                                                return i->GetFileExtensions(n, s, got);
                                            })).c_str());
    std::printf("info MimeTypes=%s\n", Narrow(InfoText([&](UINT n, WCHAR* s, UINT* got) {
                                           return i->GetMimeTypes(n, s, got);
                                       })).c_str());
    GUID fromInfo{};
    GUID fromDecoder{};
    if (FAILED(i->GetContainerFormat(&fromInfo)) || FAILED(decoder->GetContainerFormat(&fromDecoder)) ||
        fromInfo != fromDecoder)
        Fail("decoder", "container format of the description and of the decoder differ");
    UINT formats = 0;
    hr = i->GetPixelFormats(0, nullptr, &formats);
    std::printf("info PixelFormats=%u\n", SUCCEEDED(hr) ? formats : 0u);
}

// CopyPixels' answers to requests it must refuse, and a rectangle inside matching the whole.
void CheckCopies(const std::string& name, IWICBitmapFrameDecode* frame, UINT width, UINT height,
                 const std::vector<BYTE>& whole, UINT wholeStride, UINT bpp)
{
    if (width == 0 || height == 0)
        return;
    std::vector<BYTE> buffer(static_cast<std::size_t>(wholeStride) * height + 64);
    const auto w = static_cast<INT>(width);
    const auto h = static_cast<INT>(height);
    const WICRect outside[] = {{1, 0, w, h}, {0, 1, w, h}, {-1, 0, 1, 1}, {0, 0, -1, 1}, {w, 0, 1, 1}};
    for (const WICRect& r : outside) {
        const HRESULT hr = frame->CopyPixels(&r, wholeStride, static_cast<UINT>(buffer.size()), buffer.data());
        if (hr != E_INVALIDARG)
            Fail(name, "rectangle past the edge gave " + Hex(hr) + ", not E_INVALIDARG");
    }
    HRESULT hr = frame->CopyPixels(nullptr, bpp * width - 1, static_cast<UINT>(buffer.size()), buffer.data());
    if (hr != E_INVALIDARG)
        Fail(name, "stride below a row gave " + Hex(hr) + ", not E_INVALIDARG");
    const UINT exact = wholeStride * (height - 1) + bpp * width;
    hr = frame->CopyPixels(nullptr, wholeStride, exact - 1, buffer.data());
    if (hr != WINCODEC_ERR_INSUFFICIENTBUFFER)
        Fail(name, "buffer a byte short gave " + Hex(hr) + ", not WINCODEC_ERR_INSUFFICIENTBUFFER");
    hr = frame->CopyPixels(nullptr, wholeStride, exact, buffer.data());
    if (FAILED(hr) || std::memcmp(buffer.data(), whole.data(), exact) != 0)
        Fail(name, "whole frame in a buffer of just its size differs or failed " + Hex(hr));

    // The lower right part, from the middle, rows 7 bytes apart more than they need.
    const WICRect part{w / 2, h / 2, w - w / 2, h - h / 2};
    const UINT stride = bpp * static_cast<UINT>(part.Width) + 7;
    std::vector<BYTE> piece(static_cast<std::size_t>(stride) * static_cast<UINT>(part.Height));
    hr = frame->CopyPixels(&part, stride, static_cast<UINT>(piece.size()), piece.data());
    if (FAILED(hr)) {
        Fail(name, "rectangle inside refused " + Hex(hr));
        return;
    }
    for (INT y = 0; y < part.Height; ++y) {
        const BYTE* got = piece.data() + static_cast<std::size_t>(y) * stride;
        const BYTE* want = whole.data() + static_cast<std::size_t>(part.Y + y) * wholeStride +
                           static_cast<std::size_t>(part.X) * bpp;
        if (std::memcmp(got, want, bpp * static_cast<std::size_t>(part.Width)) != 0) {
            Fail(name, "rectangle inside differs from the whole frame in row " + std::to_string(part.Y + y));
            return;
        }
    }
}

// QueryCapability of a decoder made for the texture container format, on a stream over `path`:
// the capabilities, or -1 when a call failed; the stream's position must be where it was.
long long Capability(IWICImagingFactory* factory, const GUID& container, const std::wstring& path,
                     const std::string& name)
{
    Ref<IWICStream> stream;
    Ref<IWICBitmapDecoder> decoder;
    if (FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromFilename(path.c_str(), GENERIC_READ)) ||
        FAILED(factory->CreateDecoder(container, nullptr, decoder.Put())))
        return -1;
    LARGE_INTEGER to;
    to.QuadPart = 3;
    ULARGE_INTEGER before{};
    ULARGE_INTEGER after{};
    const LARGE_INTEGER zero{};
    DWORD capability = 0;
    if (FAILED(stream->Seek(to, STREAM_SEEK_SET, &before)) || FAILED(decoder->QueryCapability(stream.Get(), &capability)) ||
        FAILED(stream->Seek(zero, STREAM_SEEK_CUR, &after)))
        return -1;
    if (after.QuadPart != before.QuadPart)
        Fail(name, "QueryCapability moved the stream");
    return capability;
}

bool WritePam(const std::wstring& path, UINT width, UINT height, const std::vector<BYTE>& bgra)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    std::fprintf(file, "P7\nWIDTH %u\nHEIGHT %u\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    std::vector<BYTE> rgba(bgra);
    for (std::size_t i = 0; i + 3 < rgba.size(); i += 4)
        std::swap(rgba[i], rgba[i + 2]);
    const bool written = std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
    return std::fclose(file) == 0 && written;
}

// Reads one file; false when a call failed (the file is refused), after printing why.
bool ReadOne(IWICImagingFactory* factory, const std::wstring& outDir, const std::wstring& path, bool& infoShown,
             std::optional<GUID>& texture)
{
    const std::wstring base = path.substr(path.find_last_of(L"\\/") + 1);
    const std::string name = Narrow(base);
    auto refused = [&](HRESULT hr, const char* step) {
        std::printf("refused %s %s %s\n", name.c_str(), Hex(hr).c_str(), step);
        return false;
    };

    Ref<IWICBitmapDecoder> decoder;
    HRESULT hr = factory->CreateDecoderFromFilename(path.c_str(), nullptr, GENERIC_READ,
                                                    WICDecodeMetadataCacheOnDemand, decoder.Put());
    if (FAILED(hr))
        return refused(hr, "CreateDecoderFromFilename");
    UINT frames = 0;
    if (FAILED(hr = decoder->GetFrameCount(&frames)))
        return refused(hr, "GetFrameCount");
    if (frames != 1)
        Fail(name, std::to_string(frames) + " frames, not 1");
    Ref<IWICBitmapFrameDecode> frame;
    if (FAILED(hr = decoder->GetFrame(0, frame.Put())))
        return refused(hr, "GetFrame");
    {
        Ref<IWICBitmapFrameDecode> second;
        if ((hr = decoder->GetFrame(1, second.Put())) != WINCODEC_ERR_FRAMEMISSING)
            Fail(name, "a second frame gave " + Hex(hr) + ", not WINCODEC_ERR_FRAMEMISSING");
    }
    GUID container{};
    if (FAILED(hr = decoder->GetContainerFormat(&container)))
        return refused(hr, "GetContainerFormat");
    if (Capability(factory, container, path, name) != WICBitmapDecoderCapabilityCanDecodeAllImages)
        Fail(name, "QueryCapability does not say it decodes the file");
    if (!texture)
        texture = container;
    UINT width = 0;
    UINT height = 0;
    if (FAILED(hr = frame->GetSize(&width, &height)))
        return refused(hr, "GetSize");
    WICPixelFormatGUID own{};
    if (FAILED(hr = frame->GetPixelFormat(&own)))
        return refused(hr, "GetPixelFormat");
    const bool alpha = own == GUID_WICPixelFormat32bppBGRA;
    const char* format = alpha ? "bgra32" : own == GUID_WICPixelFormat24bppBGR ? "bgr24" : "other";
    double dpiX = 0;
    double dpiY = 0;
    if (FAILED(hr = frame->GetResolution(&dpiX, &dpiY)))
        return refused(hr, "GetResolution");
    if (dpiX != 96.0 || dpiY != 96.0)
        Fail(name, "resolution is not 96 dpi");

    // The frame's own pixels, whole, for the copy checks.
    const UINT bpp = alpha ? 4 : 3;
    const UINT ownStride = (bpp * width + 3) & ~3u;
    std::vector<BYTE> own_pixels(static_cast<std::size_t>(ownStride) * height);
    if (FAILED(hr = frame->CopyPixels(nullptr, ownStride, static_cast<UINT>(own_pixels.size()), own_pixels.data())))
        return refused(hr, "CopyPixels");
    CheckCopies(name, frame.Get(), width, height, own_pixels, ownStride, bpp);

    Ref<IWICFormatConverter> converter;
    if (FAILED(hr = factory->CreateFormatConverter(converter.Put())))
        return refused(hr, "CreateFormatConverter");
    if (FAILED(hr = converter->Initialize(frame.Get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone,
                                          nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return refused(hr, "IWICFormatConverter::Initialize");
    std::vector<BYTE> bgra(static_cast<std::size_t>(width) * height * 4);
    if (width > 0 && height > 0 &&
        FAILED(hr = converter->CopyPixels(nullptr, width * 4, static_cast<UINT>(bgra.size()), bgra.data())))
        return refused(hr, "IWICFormatConverter::CopyPixels");

    if (!WritePam(outDir + L"\\" + base + L".pam", width, height, bgra)) {
        Fail(name, "cannot write its picture");
        return false;
    }
    std::printf("ok %s %u %u %s\n", name.c_str(), width, height, format);
    if (!infoShown) {
        PrintInfo(decoder.Get());
        infoShown = true;
    }
    return true;
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: wic_read OUTDIR FILE...\n");
        return 1;
    }
    if (FAILED(CoInitializeEx(nullptr, COINIT_MULTITHREADED))) {
        std::fprintf(stderr, "CoInitializeEx failed\n");
        return 1;
    }
    {
        Ref<IWICImagingFactory> factory;
        const HRESULT hr = CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                            IID_PPV_ARGS(factory.Put()));
        if (FAILED(hr)) {
            Fail("factory", "CoCreateInstance " + Hex(hr));
        } else {
            bool infoShown = false;
            std::optional<GUID> texture; // the container format, once a file was read
            std::vector<std::wstring> refused;
            for (int i = 2; i < argc; ++i) {
                if (!ReadOne(factory.Get(), argv[1], argv[i], infoShown, texture))
                    refused.push_back(argv[i]);
            }
            // The texture decoder, asked directly, declines what WIC refused.
            for (const std::wstring& path : refused) {
                const std::string name = Narrow(path.substr(path.find_last_of(L"\\/") + 1));
                const long long capability = texture ? Capability(factory.Get(), *texture, path, name) : 0;
                if (capability != 0)
                    Fail(name, "refused, yet QueryCapability gave " + std::to_string(capability) + ", not 0");
            }
        }
    }
    CoUninitialize();
    std::fflush(stdout);
    return failures == 0 ? 0 : 1;
}
