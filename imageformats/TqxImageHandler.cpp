#include "TqxImageHandler.h"

#include <array>
#include <cstdint>
#include <exception>
#include <filesystem>
#include <memory>
#include <vector>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QVariant>
#include <QtEndian>

#include "ScaledRows.h"
#include "TextureError.h"
#include "TextureFormat.h"
#include "TextureReader.h"
#include "TextureWords.h"
#include "TextureWriter.h"

namespace {

constexpr const char* kDefaultLayout = "5-6-5-0";
constexpr qint64 kCopyChunk = 256 * 1024;

std::filesystem::path PathOf(const QString& fileName)
{
    const QByteArray bytes = QFile::encodeName(fileName);
    return std::filesystem::path(std::string(bytes.constData(), std::size_t(bytes.size())));
}

// A texture read from a device: straight from the device's own file when it is an ordinary file
// read from its start, otherwise from a temporary copy of the device's data.
class DeviceTexture {
public:
    // With `keepPosition` the device is left where it was (peeked at, for sequential devices, which
    // then only show what they have buffered). Throws tqx::TextureError.
    DeviceTexture(QIODevice* device, bool keepPosition)
    {
        auto* file = qobject_cast<QFile*>(device);
        if (file != nullptr && file->handle() >= 0 && file->pos() == 0 && !file->fileName().isEmpty()) {
            reader_ = std::make_unique<tqx::TextureReader>(PathOf(file->fileName()));
            return;
        }
        // Anything else that does not even start like a texture is refused before it is copied.
        std::array<char, tqx::kHeaderSize> head{};
        if (device->peek(head.data(), qint64(head.size())) != qint64(head.size()))
            throw tqx::TextureError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        if (qFromLittleEndian<quint32>(head.data()) >= 2)
            throw tqx::TextureError(tqx::ErrorCode::UnsupportedVersion, tqx::kUnsupportedVersion);
        tqx::CheckPictureSize(qFromLittleEndian<qint32>(head.data() + 4),
                              qFromLittleEndian<qint32>(head.data() + 8));

        copy_ = std::make_unique<QTemporaryFile>();
        if (!copy_->open())
            throw tqx::TextureError(tqx::ErrorCode::CannotCreate,
                                    tqx::CannotCreateFileMessage(copy_->fileTemplate().toStdString()));
        if (keepPosition && device->isSequential()) {
            copy_->write(device->peek(device->bytesAvailable()));
        } else {
            const qint64 start = device->pos();
            for (QByteArray chunk = device->read(kCopyChunk); !chunk.isEmpty(); chunk = device->read(kCopyChunk))
                if (copy_->write(chunk) != chunk.size())
                    throw tqx::TextureError(tqx::ErrorCode::CannotWrite, tqx::kStreamWriteError);
            if (keepPosition)
                device->seek(start);
        }
        if (!copy_->flush())
            throw tqx::TextureError(tqx::ErrorCode::CannotWrite, tqx::kStreamWriteError);
        reader_ = std::make_unique<tqx::TextureReader>(PathOf(copy_->fileName()));
    }

    tqx::TextureReader& Reader() { return *reader_; }

private:
    std::unique_ptr<QTemporaryFile> copy_;
    std::unique_ptr<tqx::TextureReader> reader_;
};

QImage::Format FormatFor(const tqx::TChannelBits& bits)
{
    // Byte-ordered formats, so that the rows are the same on every processor.
    return tqx::HasAlpha(bits) ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
}

// The one place that hands a picture to the texture encoder: `image` in `layout`, to `target`.
void EncodeTexture(const QImage& image, const tqx::TChannelBits& layout, const std::filesystem::path& target)
{
    const QImage argb = image.convertToFormat(QImage::Format_ARGB32);
    tqx::TextureWriter writer(target, argb.width(), argb.height(), layout);
    const auto width = static_cast<std::size_t>(argb.width());
    // Blue-green-red-alpha bytes in that order on any processor, as the writer takes them.
    std::vector<std::uint8_t> bgra(width * 4);
    for (int y = 0; y < argb.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(argb.constScanLine(y));
        for (std::size_t x = 0; x < width; ++x) {
            bgra[4 * x] = static_cast<std::uint8_t>(qBlue(row[x]));
            bgra[4 * x + 1] = static_cast<std::uint8_t>(qGreen(row[x]));
            bgra[4 * x + 2] = static_cast<std::uint8_t>(qRed(row[x]));
            bgra[4 * x + 3] = static_cast<std::uint8_t>(qAlpha(row[x]));
        }
        writer.WriteRows(bgra.data(), 1, static_cast<std::ptrdiff_t>(bgra.size()));
    }
    writer.Commit();
}

} // namespace

bool TqxImageHandler::canRead() const
{
    if (device() == nullptr)
        return false;
    try {
        DeviceTexture texture(device(), true);
    } catch (const std::exception&) {
        return false;
    }
    setFormat("tqx");
    return true;
}

bool TqxImageHandler::canRead(QIODevice* device)
{
    if (device == nullptr)
        return false;
    try {
        DeviceTexture texture(device, true);
        return tqx::PlausibleChannels(texture.Reader().Channels());
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxImageHandler::read(QImage* image)
{
    try {
        DeviceTexture texture(device(), false);
        tqx::TextureReader& reader = texture.Reader();
        const QSize full(reader.Width(), reader.Height());
        const QSize wanted = scaledSize_.isValid() && !scaledSize_.isEmpty() ? scaledSize_ : full;
        // Smaller on both sides: only the rows needed are read. Anything larger is scaled up by Qt.
        const QSize decoded = wanted.width() <= full.width() && wanted.height() <= full.height() ? wanted : full;
        if (decoded.isEmpty())
            return false;
        QImage picture;
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
        if (!allocateImage(decoded, FormatFor(reader.Channels()), &picture))
            return false;
#else
        picture = QImage(decoded, FormatFor(reader.Channels()));
#endif
        if (picture.isNull())
            return false;
        tqx::ReadScaledRows(reader, {decoded.width(), decoded.height()}, tqx::ByteOrder::Rgba,
                            picture.bits(), picture.bytesPerLine());
        *image = decoded == wanted
                     ? picture
                     : picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return !image->isNull();
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxImageHandler::write(const QImage& image)
{
    if (image.isNull())
        return false;
    try {
        const tqx::TChannelBits layout =
            tqx::ParseLayout(subType_.isEmpty() ? kDefaultLayout : subType_.toStdString());
        const QTemporaryDir folder;
        if (!folder.isValid())
            return false;
        const QString target = folder.filePath(QStringLiteral("picture.tqx"));
        EncodeTexture(image, layout, PathOf(target));
        QFile written(target);
        if (!written.open(QIODevice::ReadOnly))
            return false;
        for (QByteArray chunk = written.read(kCopyChunk); !chunk.isEmpty(); chunk = written.read(kCopyChunk))
            if (device()->write(chunk) != chunk.size())
                return false;
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxImageHandler::supportsOption(ImageOption option) const
{
    return option == Size || option == ScaledSize || option == ImageFormat || option == SubType ||
           option == SupportedSubTypes;
}

QVariant TqxImageHandler::option(ImageOption option) const
{
    if (option == ScaledSize)
        return scaledSize_;
    if (option == SupportedSubTypes)
        return QVariant::fromValue(QList<QByteArray>{"5-6-5-0", "5-5-5-1", "4-4-4-4"});
    if (option != Size && option != ImageFormat && option != SubType)
        return {};
    if (option == SubType && !subType_.isEmpty())
        return subType_;
    try {
        DeviceTexture texture(device(), true);
        const tqx::TextureReader& reader = texture.Reader();
        if (option == Size)
            return QSize(reader.Width(), reader.Height());
        if (option == ImageFormat)
            return FormatFor(reader.Channels());
        const tqx::TChannelBits& bits = reader.Channels();
        return QByteArray::number(bits.RedBits) + '-' + QByteArray::number(bits.GreenBits) + '-' +
               QByteArray::number(bits.BlueBits) + '-' + QByteArray::number(bits.AlphaBits);
    } catch (const std::exception&) {
        return {};
    }
}

void TqxImageHandler::setOption(ImageOption option, const QVariant& value)
{
    if (option == ScaledSize)
        scaledSize_ = value.toSize();
    else if (option == SubType)
        subType_ = value.toByteArray();
}
