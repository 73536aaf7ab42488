// The registry backend of RegisterFileType: keys under HKEY_CLASSES_ROOT through the Win32 API.

#include "FileTypeRegistration.h"

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <shlobj.h>

namespace tqx {

namespace {

std::wstring Wide(const std::string& utf8)
{
    if (utf8.empty())
        return {};
    const int n = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(),
                                      static_cast<int>(utf8.size()), nullptr, 0);
    if (n <= 0)
        throw RegistryError(FailedToSetDataMessage(""));
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), static_cast<int>(utf8.size()),
                        wide.data(), n);
    return wide;
}

// An open registry key, closed on every path.
class RegistryKey {
public:
    RegistryKey(HKEY root, const std::wstring& path)
    {
        // As the registry layer does, a key that cannot be opened shows up as the failure to write
        // its value.
        if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                            nullptr, &key_, nullptr) != ERROR_SUCCESS)
            key_ = nullptr;
    }
    ~RegistryKey()
    {
        if (key_)
            RegCloseKey(key_);
    }
    RegistryKey(const RegistryKey&) = delete;
    RegistryKey& operator=(const RegistryKey&) = delete;

    void WriteDefaultString(const std::wstring& value)
    {
        const auto bytes = static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t));
        if (!key_ || RegSetValueExW(key_, nullptr, 0, REG_SZ,
                                    reinterpret_cast<const BYTE*>(value.c_str()), bytes) != ERROR_SUCCESS)
            throw RegistryError(FailedToSetDataMessage(""));
    }

private:
    HKEY key_ = nullptr;
};

} // namespace

void TWin32RegistryBackend::SetDefaultValue(const TRegistryRow& row, const TFileType&)
{
    RegistryKey key(HKEY_CLASSES_ROOT, Wide(row.Key));
    key.WriteDefaultString(Wide(row.Value));
}

void TWin32RegistryBackend::NotifyAssociationsChanged()
{
    SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr);
}

} // namespace tqx
