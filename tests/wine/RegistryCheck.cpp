// Windows check of the file-type registration, run under Wine by .ci/wine.sh:
//   registry_check.exe <path to register as the viewer>
// Registers .tqx through the Win32 registry backend, reads every key back under HKEY_CLASSES_ROOT,
// checks that a key that cannot be created raises the registry error with the rows before it
// written, and that this program's icon groups are MAINICON (index 0) and XTQX (index 1), as the
// viewer's resource file lays them out; and that the settings file is replaced in place on Windows
// (temporary file renamed over the old one). Prints one line per check; exits 1 on any failure.

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

#include "FileTypeRegistration.h"
#include "IniFile.h"

namespace {

int failures = 0;

void Check(bool ok, const std::string& what)
{
    std::printf("%s %s\n", ok ? "ok  " : "FAIL", what.c_str());
    if (!ok)
        ++failures;
}

std::wstring Wide(const std::string& utf8)
{
    const int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(n), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), n);
    return wide;
}

std::string Utf8(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string utf8(static_cast<std::size_t>(n), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), utf8.data(), n, nullptr,
                        nullptr);
    return utf8;
}

// The default value of HKEY_CLASSES_ROOT\<key>, read with the plain registry API; "<missing>" when
// the key or its value is not there or is not a string.
std::string ReadDefault(const std::string& key)
{
    HKEY h = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, Wide(key).c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS)
        return "<missing>";
    DWORD type = 0;
    DWORD bytes = 0;
    std::string result = "<missing>";
    if (RegQueryValueExW(h, nullptr, nullptr, &type, nullptr, &bytes) == ERROR_SUCCESS && type == REG_SZ) {
        std::vector<wchar_t> buffer(bytes / sizeof(wchar_t) + 1, L'\0');
        if (RegQueryValueExW(h, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(buffer.data()), &bytes) ==
            ERROR_SUCCESS)
            result = Utf8(buffer.data());
    }
    RegCloseKey(h);
    return result;
}

BOOL CALLBACK CollectName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR names)
{
    auto* list = reinterpret_cast<std::vector<std::string>*>(names);
    list->push_back(IS_INTRESOURCE(name) ? "#" + std::to_string(reinterpret_cast<ULONG_PTR>(name))
                                         : Utf8(name));
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: registry_check <viewer path>\n");
        return 2;
    }
    const std::string exe = argv[1];

    tqx::TWin32RegistryBackend registry;
    try {
        tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", exe, 1, true, registry);
        Check(true, "RegisterFileType returned");
    } catch (const std::exception& e) {
        Check(false, std::string("RegisterFileType threw: ") + e.what());
    }
    for (const auto& row : tqx::FileTypeRows({".tqx", "TQXfile", "Tarquel Bitmap", exe, 1})) {
        const std::string value = ReadDefault(row.Key);
        Check(value == row.Value, "HKCR\\" + row.Key + " = " + value + " (want " + row.Value + ")");
    }

    // Registering again (the button pressed twice) rewrites the same values; a moved executable
    // updates the paths.
    const std::string moved = "C:\\Moved Folder\\TQXViewer.exe";
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", moved, 1, false, registry);
    Check(ReadDefault("TQXfile\\DefaultIcon") == moved + ",1", "moved executable: icon path updated");
    Check(ReadDefault("TQXfile\\Shell\\Open\\Command") == "\"" + moved + "\" \"%1\"",
          "moved executable: command updated");
    tqx::RegisterFileType(".tqx", "TQXfile", "Tarquel Bitmap", exe, 1, false, registry);

    // A key name longer than the registry allows cannot be created: the extension row before it
    // stays written, the error names the default value.
    const std::string tooLong(300, 'L');
    try {
        tqx::RegisterFileType(".tqxcheck", tooLong, "x", exe, 1, true, registry);
        Check(false, "a key that cannot be created raises an error");
    } catch (const tqx::RegistryError& e) {
        Check(std::string(e.what()) == "Failed to set data for ''", std::string("error text: ") + e.what());
    }
    Check(ReadDefault(".tqxcheck") == tooLong, "rows before the failure stay written");
    RegDeleteKeyW(HKEY_CLASSES_ROOT, L".tqxcheck");

    std::vector<std::string> icons;
    EnumResourceNamesW(nullptr, MAKEINTRESOURCEW(14) /* RT_GROUP_ICON */, CollectName,
                       reinterpret_cast<LONG_PTR>(&icons));
    Check(icons.size() == 2 && icons[0] == "MAINICON" && icons[1] == "XTQX",
          "icon groups: " + (icons.empty() ? std::string("none") : icons[0] + (icons.size() > 1 ? ", " + icons[1] : "")));

    // The settings file: created, then replaced, keeping another program's key.
    const std::string iniName = "registry_check.ini";
    std::remove(iniName.c_str());
    {
        tqx::TMemIniFile ini(iniName);
        ini.WriteString("Other", "Key", "kept");
        ini.WriteString("settings", "LastDir", "C:\\Games\\T");
        ini.UpdateFile();
        tqx::TMemIniFile again(iniName);
        again.WriteBool("SETTINGS", "remember", false);
        again.UpdateFile();
    }
    const tqx::TMemIniFile back(iniName);
    Check(back.ReadString("settings", "LastDir", "?") == "C:\\Games\\T" && !back.ReadBool("settings", "Remember", true) &&
              back.ReadString("other", "key", "?") == "kept",
          "settings file replaced in place");
    Check(back.Text() == "[Other]\r\nKey=kept\r\n\r\n[settings]\r\nLastDir=C:\\Games\\T\r\nremember=0\r\n",
          "Windows line endings");
    std::remove(iniName.c_str());

    std::printf("%d failed\n", failures);
    return failures == 0 ? 0 : 1;
}
