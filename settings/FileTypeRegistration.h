#pragma once

// Registration of a file type with the shell. RegisterFileType builds the registry rows that tie an
// extension to the viewer and hands them, in order, to a backend: the Windows registry, or its
// freedesktop counterpart (MIME package, desktop entry, default application) on Linux.
// No Qt here: this builds for Windows on its own.

#include <stdexcept>
#include <string>
#include <vector>

namespace tqx {

// What RegisterFileType is asked to register.
struct TFileType {
    std::string Extension;   // ".tqx"
    std::string FileType;    // type identifier, "TQXfile"
    std::string Description; // "Tarquel Bitmap"
    std::string ExeName;     // the viewer's full path
    int IconIndex = 0;       // icon of the executable shown for the type
};

// One key under HKEY_CLASSES_ROOT and the string written as its default (unnamed) value.
struct TRegistryRow {
    enum class Kind { Extension, TypeName, DefaultIcon, OpenVerb, OpenCommand };
    Kind What;
    std::string Key;
    std::string Value;
};

// The five rows, in the order they are written:
//   .tqx                        TQXfile
//   TQXfile                     Tarquel Bitmap
//   TQXfile\DefaultIcon         <exe>,1
//   TQXfile\Shell\Open          &Open
//   TQXfile\Shell\Open\Command  "<exe>" "%1"
std::vector<TRegistryRow> FileTypeRows(const TFileType& type);

// A value that could not be written. what() is "Failed to set data for '<value name>'", the name
// being empty for a key's default value.
class RegistryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
std::string FailedToSetDataMessage(const std::string& valueName);

class TFileTypeBackend {
public:
    virtual ~TFileTypeBackend() = default;
    // Creates the row's key if needed and writes its default value; throws RegistryError.
    virtual void SetDefaultValue(const TRegistryRow& row, const TFileType& type) = 0;
    // Tells the shell that file associations changed.
    virtual void NotifyAssociationsChanged() = 0;
};

// Writes the rows in order. The first failure propagates; the rows written before it stay and the
// shell is not notified.
void RegisterFileType(const std::string& Extension, const std::string& FileType,
                      const std::string& Description, const std::string& ExeName, int IconIndex,
                      bool DoUpdate, TFileTypeBackend& backend);

#ifdef _WIN32
// The Win32 registry under HKEY_CLASSES_ROOT; strings are UTF-8.
class TWin32RegistryBackend : public TFileTypeBackend {
public:
    void SetDefaultValue(const TRegistryRow& row, const TFileType& type) override;
    void NotifyAssociationsChanged() override;
};
#endif

} // namespace tqx
