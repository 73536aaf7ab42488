// Fuzz target: the Qt image-format plugin's read path on a device in memory, seekable and as a
// stream. The first byte asks for a scaled size (0: none); the rest is the file. Built with
// -fsanitize=fuzzer for libFuzzer, or with ReplayMain.cpp to replay single inputs.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <QBuffer>
#include <QByteArray>
#include <QImage>
#include <QVariant>

#include "TqxImageHandler.h"

namespace {

// The bytes as a pipe gives them: sequential, at most 3000 bytes a read.
class StreamDevice final : public QIODevice {
public:
    explicit StreamDevice(const QByteArray& data) : data_(data) { open(QIODevice::ReadOnly | QIODevice::Unbuffered); }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char* data, qint64 maxSize) override
    {
        const qint64 n = std::min({maxSize, qint64(3000), qint64(data_.size()) - at_});
        if (n <= 0)
            return -1;
        std::memcpy(data, data_.constData() + at_, std::size_t(n));
        at_ += n;
        return n;
    }
    qint64 writeData(const char*, qint64) override { return -1; }

private:
    const QByteArray& data_;
    qint64 at_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 1)
        return 0;
    const int side = data[0];
    QByteArray bytes(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    const bool recognised = TqxImageHandler::canRead(&buffer); // by its contents alone
    if (buffer.pos() != 0)
        __builtin_trap(); // canRead leaves the device where it was

    TqxImageHandler handler;
    handler.setDevice(&buffer);
    const bool readable = handler.canRead();
    if (buffer.pos() != 0 || recognised != readable)
        __builtin_trap(); // one rule, whether the format was named or not
    const QSize size0 = handler.option(QImageIOHandler::Size).toSize();
    if (side > 0)
        handler.setOption(QImageIOHandler::ScaledSize, QSize(side, side / 2 + 1));
    QImage image;
    const bool read = handler.read(&image);
    // The format named, a texture is read whatever its channel counts; what canRead takes is read.
    if ((read && image.isNull()) || (readable && !read))
        __builtin_trap();
    if (read && side == 0 && image.size() != size0)
        __builtin_trap(); // the Size option is the size read
    if (read && side > 0 && image.size() != QSize(side, side / 2 + 1))
        __builtin_trap();

    // A stream, decoded as it comes, gives the same picture or the same refusal.
    StreamDevice stream(bytes);
    TqxImageHandler streamed;
    streamed.setDevice(&stream);
    if (side > 0)
        streamed.setOption(QImageIOHandler::ScaledSize, QSize(side, side / 2 + 1));
    QImage fromStream;
    if (streamed.read(&fromStream) != read || fromStream != image)
        __builtin_trap();
    return 0;
}
