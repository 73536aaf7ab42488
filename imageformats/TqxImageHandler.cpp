#include "TqxImageHandler.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include <QImage>
#include <QVariant>

#include "BufferedSource.h"
#include "ByteSink.h"
#include "ByteSource.h"
#include "ScaledRows.h"
#include "FileError.h"
#include "TextureFormat.h"
#include "TextureLayout.h"
#include "TextureReader.h"
#include "TextureSignature.h"
#include "TextureStream.h"
#include "TextureWords.h"
#include "TextureWriter.h"

namespace {

constexpr const char* kDefaultLayout = "5-6-5-0";
// How long a read waits for a device that has nothing yet (a pipe, a network reply).
constexpr int kWaitMs = 30000;
// Rows handed to the texture writer at a time by write(): about this many bytes of pixels.
constexpr std::size_t kBandBytes = 1 << 20;
// The most bytes read from a sequential device at a time by read().
constexpr std::size_t kPieceBytes = 64 * 1024;

void ThrowStreamRead() { throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError); }

// A seekable device from where it stood when the source was made: offset 0 is that position.
class SeekableDeviceSource final : public tqx::ByteSource {
public:
    explicit SeekableDeviceSource(QIODevice* device) : device_(device), start_(device->pos()) {}

    std::optional<std::uint64_t> KnownSize() const override
    {
        const qint64 size = device_->size();
        return std::uint64_t(size > start_ ? size - start_ : 0);
    }

    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
    {
        const std::uint64_t size = *KnownSize();
        if (offset > size || count > size - offset || !device_->seek(start_ + qint64(offset)))
            ThrowStreamRead();
        auto* out = static_cast<char*>(dst);
        while (count > 0) {
            const qint64 got = device_->read(out, qint64(count));
            if (got <= 0)
                ThrowStreamRead();
            out += got;
            count -= std::size_t(got);
        }
    }

private:
    QIODevice* device_;
    qint64 start_;
};

// What a sequential device gives, read as it comes: a read that finds nothing waits for more.
tqx::BufferedSource::Pull PullFrom(QIODevice* device)
{
    return [device](void* dst, std::size_t count) -> std::size_t {
        for (;;) {
            const qint64 got = device->read(static_cast<char*>(dst), qint64(count));
            if (got > 0)
                return std::size_t(got);
            if (got < 0 || !device->waitForReadyRead(kWaitMs))
                return 0;
        }
    };
}

// Bytes of a sequential device read ahead by peeking, for a device already in a transaction of
// its caller's: only what it has at hand.
tqx::BufferedSource::Pull PeekFrom(QIODevice* device)
{
    return [device, peeked = qint64(0)](void* dst, std::size_t count) mutable -> std::size_t {
        const QByteArray bytes = device->peek(peeked + qint64(count));
        const qint64 got = bytes.size() > peeked ? bytes.size() - peeked : 0;
        std::memcpy(dst, bytes.constData() + peeked, std::size_t(got));
        peeked += got;
        return std::size_t(got);
    };
}

// A device's bytes from its position as a ByteSource; the destructor leaves a seekable device where
// it was when `keepPosition` is set (sought back), and a sequential one always (a transaction rolled
// back): a stream is read at offsets only to probe its first bytes, and read() decodes it as it
// comes instead (ReadStream).
class DeviceBytes {
public:
    DeviceBytes(QIODevice* device, bool keepPosition) : device_(device), start_(device->pos())
    {
        constexpr std::uint64_t unbounded = ~std::uint64_t{0};
        if (!device->isSequential()) {
            source_ = std::make_unique<SeekableDeviceSource>(device);
            seekBack_ = keepPosition;
        } else if (!device->isTransactionStarted()) {
            device->startTransaction();
            rollBack_ = true;
            source_ = std::make_unique<tqx::BufferedSource>(unbounded, PullFrom(device));
        } else {
            source_ = std::make_unique<tqx::BufferedSource>(unbounded, PeekFrom(device));
        }
    }
    ~DeviceBytes()
    {
        if (rollBack_)
            device_->rollbackTransaction();
        if (seekBack_)
            device_->seek(start_);
    }
    DeviceBytes(const DeviceBytes&) = delete;
    DeviceBytes& operator=(const DeviceBytes&) = delete;

    std::unique_ptr<tqx::ByteSource> Take() { return std::move(source_); }
    tqx::ByteSource& Source() { return *source_; }

private:
    QIODevice* device_;
    qint64 start_;
    std::unique_ptr<tqx::ByteSource> source_;
    bool seekBack_ = false;
    bool rollBack_ = false;
};

// The head and the channel counts of the texture at the device's position, which is left where it
// was. A source of known size must also hold as many bytes as the head implies; for a stream that
// is known only once it is read, and only the head and the descriptor are read here.
struct DeviceHead {
    tqx::TTextureHead Head;
    tqx::TChannelBits Channels;
    bool LooksLikeTexture = false; // by the one recognition rule (TextureSignature.h)
};

DeviceHead ProbeDevice(QIODevice* device)
{
    if (device == nullptr || !device->isReadable())
        ThrowStreamRead();
    DeviceBytes bytes(device, true);
    tqx::ByteSource& source = bytes.Source();
    // Every texture has more than these bytes: the head, and the descriptor after it.
    std::array<std::uint8_t, tqx::kHeadSize> head{};
    source.ReadAt(0, head.data(), head.size());
    DeviceHead probe{tqx::ParseTextureHead(head.data(), head.size()), {}};
    std::array<std::uint8_t, tqx::kChannelBitsSize> descriptor{};
    source.ReadAt(probe.Head.DescriptorOffset, descriptor.data(), descriptor.size());
    probe.Channels = tqx::ParseChannelBits(descriptor.data());
    probe.LooksLikeTexture = tqx::LooksLikeTexture(head.data(), head.size(), descriptor.data());
    const std::optional<std::uint64_t> size = source.KnownSize();
    if (size && *size < probe.Head.Length)
        ThrowStreamRead();
    return probe;
}

QImage::Format FormatFor(const tqx::TChannelBits& bits)
{
    // Byte-ordered formats, so that the rows are the same on every processor.
    return tqx::HasAlpha(bits) ? QImage::Format_RGBA8888 : QImage::Format_RGBX8888;
}

// The size read() gives: the ScaledSize option when one is set, else the texture's own.
QSize WantedSize(QSize scaled, QSize full) { return scaled.isValid() && !scaled.isEmpty() ? scaled : full; }

// A picture of `size` in `format` into `image`, or false when its memory is not had: Qt 6's
// allocateImage, which applies the program's allocation limit (QImageReader::allocationLimit).
bool AllocatePicture(QSize size, QImage::Format format, QImage* image)
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 0, 0)
    if (!QImageIOHandler::allocateImage(size, format, image))
        return false;
#else
    *image = QImage(size, format);
#endif
    return !image->isNull();
}

// The picture of a texture read as it comes from a sequential device: made once the head is in,
// at the scaled size when that is no larger on either side (tqx::StreamPicture::Wanted), in the
// format its layout names.
class StreamedPicture final : public tqx::StreamPicture {
public:
    explicit StreamedPicture(QSize scaled) : scaled_(scaled) {}

    tqx::PictureSize Wanted(tqx::PictureSize full, const tqx::TChannelBits&) override
    {
        const QSize size = WantedSize(scaled_, QSize(full.Width, full.Height));
        return {size.width(), size.height()};
    }
    tqx::PictureTarget Allocate(tqx::PictureSize size, const tqx::TChannelBits& bits) override
    {
        if (!AllocatePicture(QSize(size.Width, size.Height), FormatFor(bits), &picture_))
            return {};
        return {picture_.bits(), picture_.bytesPerLine(), tqx::ByteOrder::Rgba};
    }
    QImage Take() { return std::move(picture_); }

private:
    QSize scaled_;
    QImage picture_;
};

// Reads the texture at a sequential device's position as its bytes come: pieces of at most
// kPieceBytes pulled up to the texture's length and not a byte further, each pushed into a
// tqx::TextureStream, so no more than a piece and a row of the texture's bytes are held. Throws the
// stream's FileError; a stream that ends before the texture does gives no picture.
QImage ReadStream(QIODevice* device, QSize scaled)
{
    StreamedPicture picture(scaled);
    tqx::TextureStream stream(picture);
    const tqx::BufferedSource::Pull pull = PullFrom(device);
    std::vector<std::uint8_t> piece;
    while (stream.Missing() > 0) {
        const auto count = std::size_t(std::min<std::uint64_t>(kPieceBytes, stream.Missing()));
        if (piece.size() < count)
            piece.resize(count);
        const std::size_t got = pull(piece.data(), count);
        if (got == 0)
            break;
        stream.Append(piece.data(), got);
    }
    stream.Finish();
    return picture.Take();
}

// The device a texture is written to. Nothing can be taken back from it, so a writer refuses what
// it cannot write before its first byte.
class DeviceSink final : public tqx::ByteSink {
public:
    explicit DeviceSink(QIODevice* device) : device_(device) {}
    void Write(const void* data, std::size_t size) override
    {
        if (device_->write(static_cast<const char*>(data), qint64(size)) != qint64(size))
            Fail();
    }
    void Commit() override {}
    [[noreturn]] void Fail() override { throw tqx::FileError(tqx::ErrorCode::CannotWrite, tqx::kStreamWriteError); }

private:
    QIODevice* device_;
};

} // namespace

bool TqxImageHandler::canRead() const
{
    if (!canRead(device()))
        return false;
    setFormat("tqx");
    return true;
}

bool TqxImageHandler::canRead(QIODevice* device)
{
    try {
        const DeviceHead probe = ProbeDevice(device);
        // A texture without pixels is one, but has no picture to read.
        return probe.LooksLikeTexture && probe.Head.Header.Width > 0 && probe.Head.Header.Height > 0;
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxImageHandler::read(QImage* image)
{
    if (device() == nullptr || !device()->isReadable())
        return false;
    try {
        QImage picture;
        QSize wanted;
        if (device()->isSequential()) {
            // Read as it comes: the stream has then gone past the texture.
            picture = ReadStream(device(), scaledSize_);
            wanted = WantedSize(scaledSize_, picture.size());
        } else {
            // Read at offsets, holding nothing, and left where it was so that its options can still
            // be asked.
            const qint64 start = device()->pos();
            DeviceBytes bytes(device(), false);
            tqx::TextureReader reader(bytes.Take());
            const QSize full(reader.Width(), reader.Height());
            wanted = WantedSize(scaledSize_, full);
            // Smaller on both sides: each pixel the mean of its box. Anything larger is scaled up by Qt.
            const QSize decoded =
                wanted.width() <= full.width() && wanted.height() <= full.height() ? wanted : full;
            if (decoded.isEmpty() || !AllocatePicture(decoded, FormatFor(reader.Channels()), &picture))
                return false;
            // A texture whose alpha bits are all 0 comes out opaque, in the format its layout names.
            tqx::ReadScaledRows(reader, {decoded.width(), decoded.height()}, tqx::ByteOrder::Rgba, picture.bits(),
                                picture.bytesPerLine());
            device()->seek(start);
        }
        *image = picture.size() == wanted
                     ? picture
                     : picture.scaled(wanted, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        return !image->isNull();
    } catch (const std::exception&) {
        return false;
    }
}

bool TqxImageHandler::write(const QImage& image)
{
    if (image.isNull() || device() == nullptr)
        return false;
    try {
        const tqx::TChannelBits layout =
            tqx::ParseLayout(subType_.isEmpty() ? kDefaultLayout : subType_.toStdString());
        DeviceSink sink(device());
        tqx::TextureWriter writer(sink, image.width(), image.height(), layout);
        // Bands of blue-green-red-alpha bytes, as the writer takes them: RGBA8888's bytes with red
        // and blue swapped, the same on every processor.
        const auto rowBytes = std::max<std::size_t>(std::size_t(image.width()) * 4, 1);
        const int bandRows = int(std::clamp<std::size_t>(kBandBytes / rowBytes, 1, std::size_t(image.height())));
        for (int top = 0; top < image.height(); top += bandRows) {
            const int rows = std::min(bandRows, image.height() - top);
            const QImage band =
                image.copy(0, top, image.width(), rows).convertToFormat(QImage::Format_RGBA8888).rgbSwapped();
            if (band.isNull())
                return false;
            writer.WriteRows(band.constBits(), rows, band.bytesPerLine());
        }
        writer.Commit();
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
        const DeviceHead probe = ProbeDevice(device());
        if (option == Size)
            return QSize(probe.Head.Header.Width, probe.Head.Header.Height);
        if (option == ImageFormat)
            return FormatFor(probe.Channels);
        return QByteArray::fromStdString(tqx::LayoutText(probe.Channels));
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
