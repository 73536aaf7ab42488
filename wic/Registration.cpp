// The registry entries that make the decoder known, written and removed by the DLL's own exports:
//   DllRegisterServer / DllUnregisterServer   for the machine (HKLM\Software\Classes)
//   DllInstall(install, L"machine" | L"user") for the machine, or the current user only
//                                             (HKCU\Software\Classes)
// What WIC reads to find and describe the decoder (its class key with the patterns and pixel
// formats, and its instance in the decoders' category), and the thumbnail handler of our own the
// shell makes thumbnails of textures with (its class, and .tqx's handler slot naming it).

#include <windows.h>
#include <shlobj.h>
#include <wincodec.h>

#include <cstdint>
#include <string>
#include <vector>

#include "Guids.h"
#include "Module.h"
#include "TextureSignature.h"
#include "Version.h"

namespace tqx {

namespace {

constexpr const wchar_t* kFriendlyName = L"TQX Texture Decoder";
constexpr const wchar_t* kExtension = L".tqx";
constexpr const wchar_t* kMimeType = L"image/x-tqx";
constexpr const wchar_t* kThumbnailName = L"TQX Texture Thumbnails";
// The shell's thumbnail handler slot: IID_IThumbnailProvider.
constexpr const wchar_t* kThumbnailHandlerSlot = L"{e357fccd-a995-4576-b01f-234630154e96}";

std::wstring GuidText(const GUID& guid)
{
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

std::wstring ClassKey() { return L"CLSID\\" + GuidText(kDecoderClsid); }
std::wstring ThumbnailClassKey() { return L"CLSID\\" + GuidText(kThumbnailClsid); }
std::wstring CategoryKey() { return L"CLSID\\" + GuidText(CATID_WICBitmapDecoders); }
std::wstring InstanceKey() { return CategoryKey() + L"\\Instance\\" + GuidText(kDecoderClsid); }
std::wstring ThumbnailKey() { return std::wstring(kExtension) + L"\\ShellEx\\" + kThumbnailHandlerSlot; }

// A key created (or opened) for writing, closed on every path; the first failure is kept.
class Key {
public:
    Key(HKEY parent, const std::wstring& path)
    {
        status_ = RegCreateKeyExW(parent, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_READ | KEY_WRITE, nullptr, &key_, nullptr);
        if (status_ != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~Key()
    {
        if (key_)
            RegCloseKey(key_);
    }
    Key(const Key&) = delete;
    Key& operator=(const Key&) = delete;

    HKEY Handle() const { return key_; }
    LONG Status() const { return status_; }

    void Text(const wchar_t* name, const std::wstring& value)
    {
        Set(name, REG_SZ, value.c_str(), (value.size() + 1) * sizeof(wchar_t));
    }
    void Number(const wchar_t* name, DWORD value) { Set(name, REG_DWORD, &value, sizeof value); }
    void Bytes(const wchar_t* name, const std::uint8_t* bytes, std::size_t count)
    {
        Set(name, REG_BINARY, bytes, count);
    }

private:
    void Set(const wchar_t* name, DWORD type, const void* data, std::size_t bytes)
    {
        if (status_ != ERROR_SUCCESS)
            return;
        status_ = RegSetValueExW(key_, name, 0, type, static_cast<const BYTE*>(data), static_cast<DWORD>(bytes));
    }

    HKEY key_ = nullptr;
    LONG status_ = ERROR_SUCCESS;
};

// The full path of this DLL.
std::wstring ModulePath()
{
    std::vector<wchar_t> path(MAX_PATH);
    for (;;) {
        const DWORD n = GetModuleFileNameW(ThisModule(), path.data(), static_cast<DWORD>(path.size()));
        if (n == 0)
            return {};
        if (n < path.size())
            return std::wstring(path.data(), n);
        if (path.size() >= 32768)
            return {};
        path.resize(path.size() * 2);
    }
}

LONG Write(HKEY classes)
{
    const std::wstring dll = ModulePath();
    if (dll.empty())
        return static_cast<LONG>(GetLastError());
    LONG worst = ERROR_SUCCESS;
    auto keep = [&](LONG status) {
        if (worst == ERROR_SUCCESS)
            worst = status;
    };
    {
        Key decoder(classes, ClassKey());
        decoder.Text(nullptr, kFriendlyName);
        decoder.Text(L"FriendlyName", kFriendlyName);
        decoder.Text(L"Author", L"TQX Viewer");
        decoder.Text(L"Vendor", GuidText(kVendor));
        decoder.Text(L"ContainerFormat", GuidText(kContainerFormat));
        decoder.Text(L"Version", L"" TQX_VERSION);
        decoder.Text(L"SpecVersion", L"1.0.0.0");
        decoder.Text(L"MimeTypes", kMimeType);
        decoder.Text(L"FileExtensions", kExtension);
        decoder.Number(L"SupportAnimation", 0);
        decoder.Number(L"SupportChromakey", 0);
        decoder.Number(L"SupportLossless", 1);
        decoder.Number(L"SupportMultiframe", 0);
        keep(decoder.Status());
        if (decoder.Status() != ERROR_SUCCESS)
            return worst;

        Key server(decoder.Handle(), L"InprocServer32");
        server.Text(nullptr, dll);
        server.Text(L"ThreadingModel", L"Both");
        keep(server.Status());

        for (const GUID* format : {&GUID_WICPixelFormat24bppBGR, &GUID_WICPixelFormat32bppBGRA}) {
            Key formatKey(decoder.Handle(), L"Formats\\" + GuidText(*format));
            keep(formatKey.Status());
        }

        // The one recognition rule as bytes under masks (tqx::SignatureBytePatterns), one key each;
        // WIC takes a file that any of them matches.
        const std::vector<TBytePattern> patterns = SignatureBytePatterns();
        for (std::size_t i = 0; i < patterns.size(); ++i) {
            Key pattern(decoder.Handle(), L"Patterns\\" + std::to_wstring(i));
            pattern.Number(L"Position", 0);
            pattern.Number(L"Length", static_cast<DWORD>(patterns[i].Pattern.size()));
            pattern.Bytes(L"Pattern", patterns[i].Pattern.data(), patterns[i].Pattern.size());
            pattern.Bytes(L"Mask", patterns[i].Mask.data(), patterns[i].Mask.size());
            pattern.Number(L"EndOfStream", 0);
            keep(pattern.Status());
        }
    }
    {
        Key instance(classes, InstanceKey());
        instance.Text(L"CLSID", GuidText(kDecoderClsid));
        instance.Text(L"FriendlyName", kFriendlyName);
        keep(instance.Status());
    }
    {
        Key extension(classes, kExtension);
        extension.Text(L"PerceivedType", L"image");
        keep(extension.Status());
        Key thumbnails(classes, ThumbnailKey());
        thumbnails.Text(nullptr, GuidText(kThumbnailClsid));
        keep(thumbnails.Status());
    }
    {
        Key handler(classes, ThumbnailClassKey());
        handler.Text(nullptr, kThumbnailName);
        keep(handler.Status());
        if (handler.Status() != ERROR_SUCCESS)
            return worst;
        Key server(handler.Handle(), L"InprocServer32");
        server.Text(nullptr, dll);
        server.Text(L"ThreadingModel", L"Apartment");
        keep(server.Status());
    }
    return worst;
}

// Deletes `path` if it has neither subkeys nor values.
void DeleteIfEmpty(HKEY classes, const std::wstring& path)
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(classes, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS)
        return;
    DWORD subkeys = 0;
    DWORD values = 0;
    const LONG status = RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, &values,
                                         nullptr, nullptr, nullptr, nullptr);
    RegCloseKey(key);
    if (status == ERROR_SUCCESS && subkeys == 0 && values == 0)
        RegDeleteKeyW(classes, path.c_str());
}

// Removes what Write wrote and nothing else: the extension's key keeps what other programs (the
// viewer's file-type registration) put there, and goes only when nothing is left in it.
LONG Remove(HKEY classes)
{
    LONG worst = ERROR_SUCCESS;
    auto keep = [&](LONG status) {
        if (worst == ERROR_SUCCESS && status != ERROR_SUCCESS && status != ERROR_FILE_NOT_FOUND)
            worst = status;
    };
    keep(RegDeleteTreeW(classes, ClassKey().c_str()));
    keep(RegDeleteTreeW(classes, ThumbnailClassKey().c_str()));
    keep(RegDeleteKeyW(classes, InstanceKey().c_str()));
    // The category's keys, made with the instance where there were none (a user's classes); a
    // machine's list of decoders always holds others.
    DeleteIfEmpty(classes, CategoryKey() + L"\\Instance");
    DeleteIfEmpty(classes, CategoryKey());
    DeleteIfEmpty(classes, L"CLSID");
    keep(RegDeleteKeyW(classes, ThumbnailKey().c_str()));
    DeleteIfEmpty(classes, std::wstring(kExtension) + L"\\ShellEx");

    HKEY extension = nullptr;
    if (RegOpenKeyExW(classes, kExtension, 0, KEY_READ | KEY_WRITE, &extension) == ERROR_SUCCESS) {
        wchar_t type[16] = {};
        DWORD bytes = sizeof type - sizeof(wchar_t);
        DWORD kind = 0;
        if (RegQueryValueExW(extension, L"PerceivedType", nullptr, &kind, reinterpret_cast<BYTE*>(type), &bytes) ==
                ERROR_SUCCESS &&
            kind == REG_SZ && std::wstring(type) == L"image")
            keep(RegDeleteValueW(extension, L"PerceivedType"));
        RegCloseKey(extension);
    }
    DeleteIfEmpty(classes, kExtension);
    return worst;
}

// HKLM\Software\Classes or HKCU\Software\Classes, opened for `work`.
HRESULT WithClasses(bool machine, LONG (*work)(HKEY))
{
    HKEY classes = nullptr;
    LONG status = RegCreateKeyExW(machine ? HKEY_LOCAL_MACHINE : HKEY_CURRENT_USER, L"Software\\Classes", 0,
                                  nullptr, REG_OPTION_NON_VOLATILE, KEY_READ | KEY_WRITE, nullptr, &classes,
                                  nullptr);
    if (status == ERROR_SUCCESS) {
        status = work(classes);
        RegCloseKey(classes);
    }
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
    return HRESULT_FROM_WIN32(status);
}

} // namespace

} // namespace tqx

extern "C" {

HRESULT STDAPICALLTYPE DllRegisterServer()
{
    return tqx::WithClasses(true, tqx::Write);
}

HRESULT STDAPICALLTYPE DllUnregisterServer()
{
    return tqx::WithClasses(true, tqx::Remove);
}

// regsvr32 /i:user tqxwic.dll (or /i:machine; /u /i:... removes): per user or per machine.
HRESULT STDAPICALLTYPE DllInstall(BOOL install, LPCWSTR scope)
{
    bool machine = true;
    if (scope && _wcsicmp(scope, L"user") == 0)
        machine = false;
    else if (scope && *scope && _wcsicmp(scope, L"machine") != 0)
        return E_INVALIDARG;
    return tqx::WithClasses(machine, install ? tqx::Write : tqx::Remove);
}

} // extern "C"
