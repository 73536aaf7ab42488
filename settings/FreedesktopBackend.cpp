#include "FreedesktopBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <cstdint>
#include <initializer_list>

#include "AtomicFile.h"
#include "FsPath.h"
#include "IniFile.h"
#include "Resources.h"

namespace {

using tqx::RegistryError;
using tqx::TFileType;
using tqx::TRegistryRow;

// Time each database tool gets before it is stopped; they take well under a second.
constexpr int kToolTimeoutMs = 30000;

[[noreturn]] void FailToSet()
{
    // Every row is a key's default value, whose name is empty.
    throw RegistryError(tqx::FailedToSetDataMessage(""));
}

QString Qs(const std::string& utf8) { return QString::fromStdString(utf8); }

QString ExtensionWithoutDot(const TFileType& type)
{
    QString ext = Qs(type.Extension).toLower();
    if (ext.startsWith(QLatin1Char('.')))
        ext.remove(0, 1);
    return ext;
}

// A value a desktop entry or MIME package line can carry: no control characters.
bool IsPlainText(const QString& text)
{
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return false;
    return true;
}

void WriteWholeFile(const QString& path, const QByteArray& data)
{
    if (!QDir().mkpath(QFileInfo(path).absolutePath()))
        FailToSet();
    // Small files written once per click: flushed to the disk, so a crash cannot leave the desktop
    // with a half-written type. A file the user linked elsewhere is replaced where the link points.
    try {
        tqx::AtomicFile file(ToFsPath(path), {.flushToDisk = true, .followSymlink = true});
        file.Write(data.constData(), std::size_t(data.size()));
        file.Commit();
    } catch (const tqx::FileError&) {
        FailToSet();
    }
}

// The texture's header as the MIME database recognises it by content, for programs that are given
// bytes without a name: version 0 or 1, each side at most 65535, for version 0 no extra block, then
// four channel counts below 32. Nested matches must all hold. A texture has no magic number, so the
// rule has a low priority: any real format's rule wins over it.
void WriteTextureMagic(QXmlStreamWriter& xml)
{
    struct Field {
        int offset;
        const char* mask;
    };
    const auto writeChain = [&xml](std::uint32_t version, std::initializer_list<Field> fields) {
        xml.writeStartElement(QStringLiteral("match"));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("little32"));
        xml.writeAttribute(QStringLiteral("offset"), QStringLiteral("0"));
        xml.writeAttribute(QStringLiteral("value"), QString::number(version));
        int open = 1;
        for (const Field& field : fields) {
            const bool last = &field == fields.end() - 1;
            if (last)
                xml.writeEmptyElement(QStringLiteral("match"));
            else
                xml.writeStartElement(QStringLiteral("match"));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("little32"));
            xml.writeAttribute(QStringLiteral("offset"), QString::number(field.offset));
            xml.writeAttribute(QStringLiteral("value"), QStringLiteral("0"));
            xml.writeAttribute(QStringLiteral("mask"), QString::fromLatin1(field.mask));
            open += last ? 0 : 1;
        }
        for (; open > 0; --open)
            xml.writeEndElement();
    };
    constexpr const char* side = "0xffff0000";  // 0 to 65535
    constexpr const char* count = "0xffffffe0"; // 0 to 31
    constexpr const char* zero = "0xffffffff";
    xml.writeStartElement(QStringLiteral("magic"));
    xml.writeAttribute(QStringLiteral("priority"), QStringLiteral("20"));
    writeChain(1, {{4, side}, {8, side}, {12, count}, {16, count}, {20, count}, {24, count}});
    writeChain(0, {{4, side}, {8, side}, {12, zero}, {16, count}, {20, count}, {24, count}, {28, count}});
    xml.writeEndElement();
}

} // namespace

TFreedesktopBackend::TFreedesktopBackend(QString dataHome, QString configHome, QStringList iconFiles)
    : dataHome_(std::move(dataHome)), configHome_(std::move(configHome)), iconFiles_(std::move(iconFiles))
{
}

TFreedesktopBackend::TFreedesktopBackend()
    : TFreedesktopBackend(QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation),
                          QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                          {ArtworkSvgPath(u"MAINICON"), ArtworkSvgPath(u"XTQX")})
{
}

QString TFreedesktopBackend::MimeTypeName(const TFileType& type)
{
    return QStringLiteral("image/x-") + ExtensionWithoutDot(type);
}

QString TFreedesktopBackend::ExecValue(const QString& exeName)
{
    // The characters that make an Exec argument need quotes.
    static const QString reserved = QStringLiteral(" \t\n\"'\\><~|&;$*?#()`");
    bool needsQuotes = false;
    QString arg;
    for (const QChar c : exeName) {
        needsQuotes = needsQuotes || reserved.contains(c);
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            arg += QLatin1Char('\\');
        if (c == QLatin1Char('%'))
            arg += QLatin1Char('%');
        arg += c;
    }
    // Without quotes no character was escaped above: each of those is reserved.
    if (needsQuotes)
        arg = QLatin1Char('"') + arg + QLatin1Char('"');
    // The string-value escape is undone first when the entry is read, so backslashes double again.
    arg.replace(QLatin1String("\\"), QLatin1String("\\\\"));
    return arg + QStringLiteral(" %f");
}

QString TFreedesktopBackend::DesktopEntryText(const TFileType& type)
{
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=TQX Viewer\n"
                          "Comment=View %1 files and save them as BMP\n"
                          "Exec=%2\n"
                          "Icon=tqxviewer\n"
                          "Terminal=false\n"
                          "MimeType=%3;\n"
                          "Categories=Graphics;Viewer;\n")
        .arg(Qs(type.Description), ExecValue(Qs(type.ExeName)), MimeTypeName(type));
}

QString TFreedesktopBackend::MimePackageText(const TFileType& type)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeDefaultNamespace(QStringLiteral("http://www.freedesktop.org/standards/shared-mime-info"));
    xml.writeStartElement(QStringLiteral("mime-info"));
    xml.writeStartElement(QStringLiteral("mime-type"));
    xml.writeAttribute(QStringLiteral("type"), MimeTypeName(type));
    xml.writeTextElement(QStringLiteral("comment"), Qs(type.Description));
    xml.writeEmptyElement(QStringLiteral("icon"));
    xml.writeAttribute(QStringLiteral("name"), MimeTypeName(type).replace(QLatin1Char('/'), QLatin1Char('-')));
    xml.writeEmptyElement(QStringLiteral("glob"));
    xml.writeAttribute(QStringLiteral("pattern"), QStringLiteral("*.") + ExtensionWithoutDot(type));
    WriteTextureMagic(xml);
    xml.writeEndElement();
    xml.writeEndElement();
    xml.writeEndDocument();
    return QString::fromUtf8(text);
}

QString TFreedesktopBackend::MimePackagePath(const TFileType& type) const
{
    return dataHome_ + QStringLiteral("/mime/packages/tqxviewer-") + ExtensionWithoutDot(type) +
           QStringLiteral(".xml");
}

QString TFreedesktopBackend::DesktopEntryPath() const
{
    return dataHome_ + QStringLiteral("/applications/") + DesktopFileId();
}

QString TFreedesktopBackend::MimeAppsListPath() const
{
    return configHome_ + QStringLiteral("/mimeapps.list");
}

void TFreedesktopBackend::InstallIcon(int index, const QString& target) const
{
    if (index < 0 || index >= iconFiles_.size())
        FailToSet();
    QFile source(iconFiles_[index]);
    if (!source.open(QIODevice::ReadOnly))
        FailToSet();
    WriteWholeFile(target, source.readAll());
}

void TFreedesktopBackend::SetDefaultValue(const TRegistryRow& row, const TFileType& type)
{
    if (dataHome_.isEmpty() || configHome_.isEmpty() || !IsPlainText(Qs(type.Description)) ||
        ExtensionWithoutDot(type).isEmpty())
        FailToSet();
    const QString icons = dataHome_ + QStringLiteral("/icons/hicolor/scalable/");
    switch (row.What) {
    case TRegistryRow::Kind::Extension:
        WriteWholeFile(MimePackagePath(type), MimePackageText(type).toUtf8());
        break;
    case TRegistryRow::Kind::TypeName:
    case TRegistryRow::Kind::OpenVerb:
        break;
    case TRegistryRow::Kind::DefaultIcon:
        InstallIcon(type.IconIndex, icons + QStringLiteral("mimetypes/") +
                                        MimeTypeName(type).replace(QLatin1Char('/'), QLatin1Char('-')) +
                                        QStringLiteral(".svg"));
        break;
    case TRegistryRow::Kind::OpenCommand: {
        if (!IsPlainText(Qs(type.ExeName)) || !QFileInfo(Qs(type.ExeName)).isAbsolute())
            FailToSet();
        InstallIcon(0, icons + QStringLiteral("apps/tqxviewer.svg"));
        WriteWholeFile(DesktopEntryPath(), DesktopEntryText(type).toUtf8());
        tqx::TMemIniFile mimeApps(ToFsPath(MimeAppsListPath()));
        if (!mimeApps.WriteString("Default Applications", MimeTypeName(type).toStdString(),
                                  DesktopFileId().toStdString()))
            FailToSet();
        if (!QDir().mkpath(configHome_))
            FailToSet();
        try {
            mimeApps.UpdateFile();
        } catch (const tqx::IniFileError&) {
            FailToSet();
        }
        break;
    }
    }
}

void TFreedesktopBackend::NotifyAssociationsChanged()
{
    const struct {
        const char* tool;
        QString folder;
    } updates[] = {
        {"update-mime-database", dataHome_ + QStringLiteral("/mime")},
        {"update-desktop-database", dataHome_ + QStringLiteral("/applications")},
    };
    for (const auto& update : updates) {
        const QString program = QStandardPaths::findExecutable(QString::fromLatin1(update.tool));
        if (program.isEmpty())
            continue;
        QProcess process;
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.setStandardOutputFile(QProcess::nullDevice());
        process.start(program, {update.folder});
        if (process.waitForStarted(kToolTimeoutMs) && !process.waitForFinished(kToolTimeoutMs)) {
            process.kill();
            process.waitForFinished(kToolTimeoutMs);
        }
    }
}
