// Peak resident memory of a viewer load: the viewer's own loaders (LoadTexturePicture for a texture,
// LoadBitmapPicture for a BMP) read each file into the one picture the viewer keeps, and the
// process's peak resident size (getrusage) is read after each load.
//
//   viewer_peak_memory [FOLDER]
//
// First a 16 x 16 texture is loaded, so that what is allocated once (the loaders' buffers, Qt's image
// reader) is in the baseline. Then hostile headers, each of which must fail in constant memory, and
// last a valid 8192 x 8192 texture, which may take the picture, the file and a small constant more.
// Exit status 0 when every figure is within its bound.

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QTemporaryDir>
#include <QtEndian>

#include <cstdint>
#include <cstdio>
#include <exception>
#include <vector>

#include <sys/resource.h>

#include "PictureLoad.h"

namespace {

constexpr double kMiB = 1024.0 * 1024.0;
// What a load may take besides its file and its picture.
constexpr double kConstantMiB = 16;
// What a failing load may take at all.
constexpr double kHostileMiB = 4;

double PeakMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return double(usage.ru_maxrss) * 1024.0 / kMiB; // ru_maxrss is in KiB on Linux
}

QByteArray Le32(std::uint32_t v)
{
    QByteArray b(4, '\0');
    qToLittleEndian(v, b.data());
    return b;
}

QByteArray TextureHeader(std::uint32_t version, std::int32_t w, std::int32_t h)
{
    QByteArray b = Le32(version) + Le32(std::uint32_t(w)) + Le32(std::uint32_t(h));
    if (version == 0)
        b += Le32(1); // an extra block of w * h + 1024 bytes follows, or would
    return b + Le32(5) + Le32(6) + Le32(5) + Le32(0);
}

bool WriteTexture(const QString& path, std::int32_t side)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(TextureHeader(1, side, side));
    QByteArray row(qsizetype(side) * 2, '\0');
    for (qsizetype i = 0; i < row.size(); ++i)
        row[i] = char(i * 7);
    for (int y = 0; y < side; ++y)
        if (f.write(row) != row.size())
            return false;
    return true;
}

bool WriteBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

// A 24-bit BMP header claiming w x h pixels, with no pixels after it.
QByteArray BmpClaiming(std::int32_t w, std::int32_t h)
{
    QByteArray b("BM");
    b += Le32(54) + Le32(0) + Le32(54) + Le32(40) + Le32(std::uint32_t(w)) + Le32(std::uint32_t(h));
    b += QByteArray("\x01\x00\x18\x00", 4) + Le32(0) + Le32(0) + Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return b;
}

// Loads `path` into `picture` as the viewer does, by its extension; the error's text, or "" when it
// loaded.
QString Load(const QString& path, QImage& picture)
{
    try {
        if (path.endsWith(QLatin1String(".bmp")))
            picture = LoadBitmapPicture(path).Picture;
        else
            LoadTexturePicture(path, picture);
        return QString();
    } catch (const std::exception& e) {
        return QString::fromUtf8(e.what());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir temp;
    const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : temp.path();
    QDir(folder).mkpath(QStringLiteral("."));
    auto path = [&folder](const char* name) { return QDir(folder).filePath(QString::fromLatin1(name)); };

    const int side = 8192;
    struct Hostile {
        const char* name;
        QByteArray bytes;
    };
    const std::vector<Hostile> hostile = {
        {"claims-int-max.tqx", TextureHeader(1, 0x7FFFFFFF, 0x7FFFFFFF)},
        {"claims-65535-square.tqx", TextureHeader(1, 65535, 65535)},
        {"claims-negative.tqx", TextureHeader(1, -1, -1)},
        {"extra-block-past-end.tqx", TextureHeader(0, 65535, 65535)},
        {"claims-65535-square.bmp", BmpClaiming(65535, 65535)},
        {"claims-int-max.bmp", BmpClaiming(0x7FFFFFFF, 0x7FFFFFFF)},
    };
    bool made = WriteTexture(path("small.tqx"), 16) && WriteTexture(path("big.tqx"), side);
    for (const auto& h : hostile)
        made = made && WriteBytes(path(h.name), h.bytes);
    if (!made) {
        std::fprintf(stderr, "cannot write the files into %s\n", qPrintable(folder));
        return 2;
    }

    QImage picture;
    const QString smallResult = Load(path("small.tqx"), picture);
    const double baseline = PeakMiB();
    std::printf("baseline (a 16 x 16 texture loaded%s): %.1f MiB\n", qPrintable(smallResult), baseline);

    bool ok = smallResult.isEmpty() && picture.width() == 16;
    for (const auto& h : hostile) {
        const QString message = Load(path(h.name), picture);
        const double added = PeakMiB() - baseline;
        const bool within = added <= kHostileMiB && !message.isEmpty();
        std::printf("%-26s +%.1f MiB (bound %.0f MiB): \"%s\"%s\n", h.name, added, kHostileMiB, qPrintable(message),
                    within ? "" : "  FAIL");
        ok = ok && within;
    }

    const double fileMiB = double(QFileInfo(path("big.tqx")).size()) / kMiB;
    const QString result = Load(path("big.tqx"), picture);
    const double pictureMiB = double(picture.sizeInBytes()) / kMiB;
    const double added = PeakMiB() - baseline;
    const double bound = pictureMiB + fileMiB + kConstantMiB;
    const bool loaded = result.isEmpty() && picture.width() == side && picture.height() == side;
    std::printf("%d x %d texture: +%.1f MiB = picture %.1f MiB %+.1f MiB (file %.1f MiB; bound %.1f MiB)%s%s\n",
                side, side, added, pictureMiB, added - pictureMiB, fileMiB, bound, qPrintable(result),
                loaded && added <= bound ? "" : "  FAIL");
    ok = ok && loaded && added <= bound;
    return ok ? 0 : 1;
}
