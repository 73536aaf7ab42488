#include "FreedesktopBackend.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamWriter>

#include <bit>
#include <cstdint>

#include "AtomicFile.h"
#include "FsPath.h"
#include "IniFile.h"
#include "Resources.h"
#include "TextureSignature.h"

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
        tqx::AtomicFile file(ToFsPath(path), {.flushToDisk = true});
        file.Write(data.constData(), std::size_t(data.size()));
        file.Commit();
    } catch (const tqx::FileError&) {
        FailToSet();
    }
}

// The one recognition rule (tqx::kSignatureShapes, TextureSignature.h) as the MIME database's
// magic, for programs given bytes without a name: nested matches must all hold, sibling ones any.
// Magic compares bytes under masks, so it says less than the rule: each count at most 31 (a mask
// cannot say 16) with one bit of red, green or blue set, version 0's flag 1 (as writers write it)
// for the extra block, whose descriptor it cannot find, and nothing of the counts' sum. A texture
// has no magic number, so the rule has a low priority: any real format's rule wins over it.
void WriteTextureMagic(QXmlStreamWriter& xml)
{
    const auto match = [&xml](bool leaf, const QString& type, const QString& offset, const QString& value,
                              const QString& mask) {
        if (leaf)
            xml.writeEmptyElement(QStringLiteral("match"));
        else
            xml.writeStartElement(QStringLiteral("match"));
        xml.writeAttribute(QStringLiteral("type"), type);
        xml.writeAttribute(QStringLiteral("offset"), offset);
        xml.writeAttribute(QStringLiteral("value"), value);
        if (!mask.isEmpty())
            xml.writeAttribute(QStringLiteral("mask"), mask);
    };
    const auto hex = [](std::uint32_t v, int digits) {
        return QStringLiteral("0x%1").arg(v, digits, 16, QLatin1Char('0'));
    };
    const QString word = QStringLiteral("little32");
    // The largest count a mask of low bits holds: 31 for 16.
    const std::uint32_t low = std::bit_ceil(tqx::signature::kMaxCount + 1) - 1;
    xml.writeStartElement(QStringLiteral("magic"));
    xml.writeAttribute(QStringLiteral("priority"), QStringLiteral("20"));
    for (const tqx::TSignatureShape& shape : tqx::kSignatureShapes) {
        int open = 0;
        for (const tqx::TWordTest& test : shape.Head) {
            const bool leaf = !shape.DescriptorOffset && &test == &shape.Head.back();
            // One value under its mask, or a word that is not 0 as 1.
            const bool one = test.Min == test.Max;
            match(leaf, word, QString::number(test.Offset), QString::number(one ? test.Min & test.Mask : test.Min),
                  one && test.Mask != tqx::signature::kWord ? hex(test.Mask, 8) : QString());
            open += leaf ? 0 : 1;
        }
        if (shape.DescriptorOffset) {
            const std::uint32_t at = *shape.DescriptorOffset;
            for (std::uint32_t count = 4; count-- > 0; ++open) // alpha, blue, green, red
                match(false, word, QString::number(at + 4 * count), QStringLiteral("0"), hex(~low, 8));
            // Their high bytes are 0 by now, so a bit set in the bytes of red, green and blue is one
            // in a colour count.
            for (std::uint32_t bit = 1; bit <= low; bit <<= 1)
                match(true, QStringLiteral("byte"), QStringLiteral("%1:%2").arg(at).arg(at + 8), hex(bit, 2),
                      hex(bit, 2));
        }
        for (; open > 0; --open)
            xml.writeEndElement();
    }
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
