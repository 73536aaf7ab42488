#include "FileTypeRegistration.h"

namespace tqx {

std::vector<TRegistryRow> FileTypeRows(const TFileType& type)
{
    using Kind = TRegistryRow::Kind;
    return {
        {Kind::Extension, type.Extension, type.FileType},
        {Kind::TypeName, type.FileType, type.Description},
        {Kind::DefaultIcon, type.FileType + "\\DefaultIcon", type.ExeName + "," + std::to_string(type.IconIndex)},
        {Kind::OpenVerb, type.FileType + "\\Shell\\Open", "&Open"},
        {Kind::OpenCommand, type.FileType + "\\Shell\\Open\\Command", "\"" + type.ExeName + "\" \"%1\""},
    };
}

std::string FailedToSetDataMessage(const std::string& valueName)
{
    return "Failed to set data for '" + valueName + "'";
}

void RegisterFileType(const std::string& Extension, const std::string& FileType,
                      const std::string& Description, const std::string& ExeName, int IconIndex,
                      bool DoUpdate, TFileTypeBackend& backend)
{
    const TFileType type{Extension, FileType, Description, ExeName, IconIndex};
    for (const TRegistryRow& row : FileTypeRows(type))
        backend.SetDefaultValue(row, type);
    if (DoUpdate)
        backend.NotifyAssociationsChanged();
}

} // namespace tqx
