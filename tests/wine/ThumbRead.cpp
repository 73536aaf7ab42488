// The shell's side of the thumbnail handler, for the Wine check (.ci/wine-wic.sh): a program of the
// tests' own that knows nothing of textures and asks for thumbnails as Explorer does.
//   thumb_read.exe SIZE OUTDIR FILE...
// The handler's class is the one named by HKCR\.tqx\ShellEx\{e357fccd-...} (the thumbnail handler
// slot); each FILE is opened as an IStream (SHCreateStreamOnFileEx), handed to the handler through
// IInitializeWithStream and asked for GetThumbnail(SIZE). The HBITMAP must be a 32-bit DIB section;
// its picture as GDI gives it (GetDIBits, top row first, whatever the rows' order in memory) is
// written to OUTDIR\<file name>.pam (RGB_ALPHA, straight alpha; 255 for a WTSAT_RGB picture). One line a file:
//   ok NAME WIDTH HEIGHT argb|rgb
//   refused NAME HRESULT
// A second Initialize must be refused. Exits 0 when every file was answered cleanly, 1 when a
// check failed, 2 when there is no handler.

#include <windows.h>
#include <propsys.h>
#include <shlwapi.h>
#include <thumbcache.h>

#include <cstdio>
#include <cwchar>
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

bool HandlerClass(CLSID* clsid)
{
    wchar_t text[64] = {};
    LONG bytes = sizeof text;
    if (RegQueryValueW(HKEY_CLASSES_ROOT, L".tqx\\ShellEx\\{e357fccd-a995-4576-b01f-234630154e96}", text, &bytes) !=
        ERROR_SUCCESS)
        return false;
    return SUCCEEDED(CLSIDFromString(text, clsid));
}

bool WritePam(const std::wstring& path, int width, int height, const std::vector<unsigned char>& rgba)
{
    FILE* file = _wfopen(path.c_str(), L"wb");
    if (!file)
        return false;
    std::fprintf(file, "P7\nWIDTH %d\nHEIGHT %d\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n", width, height);
    const bool written = std::fwrite(rgba.data(), 1, rgba.size(), file) == rgba.size();
    return std::fclose(file) == 0 && written;
}

void Thumbnail(const CLSID& clsid, UINT size, const std::wstring& outdir, const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/");
    const std::wstring base = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::string name = Narrow(base);
    Ref<IStream> stream;
    HRESULT hr = SHCreateStreamOnFileEx(path.c_str(), STGM_READ | STGM_SHARE_DENY_WRITE, FILE_ATTRIBUTE_NORMAL,
                                        FALSE, nullptr, stream.Put());
    if (FAILED(hr)) {
        Fail(name, "not opened");
        return;
    }
    Ref<IInitializeWithStream> init;
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, __uuidof(IInitializeWithStream), init.PutVoid());
    if (FAILED(hr)) {
        Fail(name, "no IInitializeWithStream");
        return;
    }
    if (FAILED(init->Initialize(stream.Get(), STGM_READ))) {
        Fail(name, "Initialize failed");
        return;
    }
    if (SUCCEEDED(init->Initialize(stream.Get(), STGM_READ)))
        Fail(name, "a second Initialize was taken");
    Ref<IThumbnailProvider> provider;
    if (FAILED(init->QueryInterface(__uuidof(IThumbnailProvider), provider.PutVoid()))) {
        Fail(name, "no IThumbnailProvider");
        return;
    }
    HBITMAP bitmap = nullptr;
    WTS_ALPHATYPE alpha = WTSAT_UNKNOWN;
    hr = provider->GetThumbnail(size, &bitmap, &alpha);
    if (FAILED(hr)) {
        if (bitmap)
            Fail(name, "a bitmap with a failure");
        std::printf("refused %s 0x%08lx\n", name.c_str(), static_cast<unsigned long>(hr));
        return;
    }
    DIBSECTION dib{};
    if (!bitmap || GetObjectW(bitmap, sizeof dib, &dib) != sizeof dib) {
        Fail(name, "not a DIB section");
        if (bitmap)
            DeleteObject(bitmap);
        return;
    }
    const int width = dib.dsBm.bmWidth;
    const int height = dib.dsBm.bmHeight;
    if (dib.dsBm.bmBitsPixel != 32 || width < 1 || height < 1 || !dib.dsBm.bmBits ||
        (alpha != WTSAT_ARGB && alpha != WTSAT_RGB)) {
        Fail(name, "not a 32-bit DIB section with its alpha type: " + std::to_string(dib.dsBm.bmBitsPixel) +
                       " bits, alpha type " + std::to_string(static_cast<int>(alpha)));
        DeleteObject(bitmap);
        return;
    }
    std::vector<unsigned char> bits(std::size_t(width) * std::size_t(height) * 4);
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height; // top row first
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    HDC screen = GetDC(nullptr);
    const int rows = GetDIBits(screen, bitmap, 0, static_cast<UINT>(height), bits.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    if (rows != height) {
        Fail(name, "GetDIBits failed");
        DeleteObject(bitmap);
        return;
    }
    std::vector<unsigned char> rgba(bits.size());
    for (std::size_t i = 0; i < rgba.size(); i += 4) {
        rgba[i] = bits[i + 2];
        rgba[i + 1] = bits[i + 1];
        rgba[i + 2] = bits[i];
        rgba[i + 3] = alpha == WTSAT_ARGB ? bits[i + 3] : 255;
    }
    DeleteObject(bitmap);
    if (!WritePam(outdir + L"\\" + base + L".pam", width, height, rgba)) {
        Fail(name, "picture not written");
        return;
    }
    std::printf("ok %s %d %d %s\n", name.c_str(), width, height, alpha == WTSAT_ARGB ? "argb" : "rgb");
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    if (argc < 4) {
        std::fputs("usage: thumb_read.exe SIZE OUTDIR FILE...\n", stderr);
        return 2;
    }
    const UINT size = static_cast<UINT>(std::wcstoul(argv[1], nullptr, 10));
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)))
        return 2;
    CLSID clsid{};
    int status = 0;
    if (!HandlerClass(&clsid)) {
        std::puts("no thumbnail handler for .tqx");
        status = 2;
    } else {
        for (int i = 3; i < argc; ++i)
            Thumbnail(clsid, size, argv[2], argv[i]);
        status = failures ? 1 : 0;
    }
    CoUninitialize();
    return status;
}
