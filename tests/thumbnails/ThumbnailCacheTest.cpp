// The freedesktop thumbnail cache on its own (entries found by URI and time, failures, the
// folders it makes), and the workers' safety against FIFOs where a file is read.

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUrl>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <fcntl.h>
#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include "FsPath.h"
#include "TextureBytes.h"
#include "ThumbnailCache.h"
#include "ThumbnailMaker.h"
#ifdef TQX_HAVE_THUMBNAILER
#include "TextureThumbnail.h"
#endif

namespace {

bool WriteFile(const QString& path, const std::string& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           f.write(bytes.data(), qint64(bytes.size())) == qint64(bytes.size());
}

std::string Texture(int w, int h)
{
    fixtures::TextureFile t;
    t.width = w;
    t.height = h;
    t.words.assign(std::size_t(w) * std::size_t(h), 0x07E0);
    return t.Bytes();
}

// The name of a file's entries as the thumbnail specification gives it.
QString EntryName(const QString& path)
{
    const QByteArray uri = QUrl::fromLocalFile(path).toEncoded();
    return QString::fromLatin1(QCryptographicHash::hash(uri, QCryptographicHash::Md5).toHex()) + ".png";
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The chunks of a PNG file in order, each its type and data; the texts (tEXt, iTXt) apart, in
// `texts` as "keyword=value" when given.
QList<QByteArray> PngChunks(const QByteArray& png, QStringList* texts = nullptr)
{
    QList<QByteArray> chunks;
    for (qsizetype at = 8; at + 12 <= png.size();) {
        const auto* p = reinterpret_cast<const std::uint8_t*>(png.constData() + at);
        const qsizetype length = qsizetype(std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 |
                                           std::uint32_t(p[2]) << 8 | p[3]);
        const QByteArray chunk = png.mid(at + 4, 4 + length);
        if (chunk.startsWith("tEXt") || chunk.startsWith("iTXt")) {
            if (texts)
                texts->append(QString::fromUtf8(chunk.mid(4)).replace(QChar(0), QChar('=')));
        } else {
            chunks.append(chunk);
        }
        at += 12 + length;
    }
    return chunks;
}

// Whether both have the same format, size and pixels (a PNG's sRGB chunk gives the picture read a
// colour space, which QImage's == compares too).
bool SamePixels(const QImage& a, const QImage& b)
{
    if (a.format() != b.format() || a.size() != b.size())
        return false;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x)
            if (a.pixel(x, y) != b.pixel(x, y))
                return false;
    return true;
}

// A 32-bit BMP of `picture` (ARGB32), with an alpha mask when `alpha` (a 56-byte header with four
// masks), else without (the 40-byte header, the fourth byte unused).
QByteArray Bmp32(const QImage& picture, bool alpha)
{
    const std::uint32_t header = alpha ? 56 : 40;
    const std::uint32_t pixels = std::uint32_t(picture.width() * picture.height() * 4);
    QByteArray out;
    auto u16 = [&out](std::uint32_t v) { out.append(char(v & 0xFF)).append(char(v >> 8 & 0xFF)); };
    auto u32 = [&u16](std::uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
    out.append("BM");
    u32(14 + header + pixels), u32(0), u32(14 + header);
    u32(header), u32(std::uint32_t(picture.width())), u32(std::uint32_t(picture.height())), u16(1), u16(32);
    u32(alpha ? 3 : 0), u32(pixels), u32(2835), u32(2835), u32(0), u32(0);
    if (alpha)
        u32(0x00FF0000), u32(0x0000FF00), u32(0x000000FF), u32(0xFF000000);
    for (int y = picture.height() - 1; y >= 0; --y)
        for (int x = 0; x < picture.width(); ++x)
            u32(picture.pixel(x, y));
    return out;
}

// The type and permission bits of `path` itself.
mode_t ModeOf(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode : mode_t(0);
}

bool IsFifo(const QString& path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISFIFO(st.st_mode);
}

// Until `maker`'s workers are done, opens the writing end of each FIFO still in `fifos` now and
// then, so that a worker stuck opening one for reading goes on (and reads its end): a test that
// finds one stuck then fails instead of hanging in the maker's destructor.
void ReleaseStuckReaders(TThumbnailMaker& maker, const QStringList& fifos)
{
    maker.Cancel();
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        maker.WaitForDone();
        done = true;
    });
    while (!done) {
        for (const QString& fifo : fifos)
            if (IsFifo(fifo))
                if (const int fd = ::open(QFile::encodeName(fifo).constData(), O_WRONLY | O_NONBLOCK); fd >= 0)
                    ::close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    waiter.join();
}

// While it lives, the permission bits hold this thread and the threads it starts back as they hold
// any user: a root's CAP_DAC_OVERRIDE and CAP_DAC_READ_SEARCH are out of the thread's effective
// set (kept in its permitted set and put back at the end). Other threads are not touched.
class TPermissionBitsHold {
public:
    TPermissionBitsHold()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        lowered[0].effective &= ~(1u << CAP_DAC_OVERRIDE | 1u << CAP_DAC_READ_SEARCH);
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~TPermissionBitsHold()
    {
        if (lowered_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    TPermissionBitsHold(const TPermissionBitsHold&) = delete;
    TPermissionBitsHold& operator=(const TPermissionBitsHold&) = delete;

private:
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

bool SetMode(const QString& path, mode_t mode)
{
    return ::chmod(QFile::encodeName(path).constData(), mode) == 0;
}

// The user the tests as root give files to: nobody.
constexpr uid_t kOtherUser = 65534;

// The files of `folder`, or 0 when it is missing.
int FileCount(const QString& folder)
{
    return int(QDir(folder).entryList(QDir::Files | QDir::System | QDir::Hidden).size());
}

} // namespace

class ThumbnailCacheTest : public QObject {
    Q_OBJECT

private slots:
    void entriesAreFoundByUriAndTimeAndFailuresKept()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath("cache/thumbnails");
        const TThumbnailCache cache(root);
        const QString path = dir.filePath("a.tqx");
        QVERIFY(WriteFile(path, Texture(4, 2)));

        const std::optional<TThumbnailCache::TKey> key = cache.KeyOf(path);
        QVERIFY(key);
        QCOMPARE(key->FileName, EntryName(path));
        QVERIFY(!cache.Find(*key, 128));

        QImage picture(128, 43, QImage::Format_ARGB32);
        picture.fill(Qt::red);
        QVERIFY(cache.Store(*key, 100, picture));
        QVERIFY(QFileInfo::exists(root + "/normal/" + key->FileName));
        const std::optional<TThumbnail> found = cache.Find(*key, 100);
        QVERIFY(found);
        QCOMPARE(found->Picture.size(), QSize(128, 43));
        QCOMPARE(found->Picture.pixel(5, 5), QColor(Qt::red).rgba());
        QVERIFY(found->Error.isEmpty());
        QVERIFY2(!cache.Find(*key, 200), "the large flavour is another folder");

        // An entry of the file as it was before is no entry of the file now.
        TThumbnailCache::TKey later = *key;
        later.MTime = QString::number(key->MTime.toLongLong() + 1);
        QVERIFY(!cache.Find(later, 100));

        QVERIFY(cache.StoreFailure(later, "Stream read error"));
        const std::optional<TThumbnail> failed = cache.Find(later, 100);
        QVERIFY(failed);
        QVERIFY(failed->Picture.isNull());
        QCOMPARE(failed->Error, QString("Stream read error"));
        const QString beyondLatin1 = QString::fromUtf8("Cannot open file /tmp/\xE2\x82\xAC.tqx");
        QVERIFY(cache.StoreFailure(later, beyondLatin1));
        QCOMPARE(cache.Find(later, 100)->Error, beyondLatin1);

        // Nothing inside the thumbnail folder is cached, nor anything without a folder.
        QVERIFY(!cache.KeyOf(root + "/normal/" + key->FileName));
        QVERIFY(!cache.KeyOf(root + "/x.tqx"));
        QVERIFY(cache.KeyOf(dir.filePath("cache/thumbnails-other/x.tqx")));
        QVERIFY(!TThumbnailCache(QString()).KeyOf(path));
    }

    // A texture's thumbnail is one picture whichever program makes it: the entry the window's
    // thumbnail maker stores and tqx-thumbnailer's PNG of the flavour's size have the same chunks
    // but for the texts (the same colour type: RGBA only when the texture carries alpha, and the
    // same image data), the entry with its Thumb::URI and Thumb::MTime, the thumbnailer's with none
    // (its service writes them). Find reads the entry back as the thumbnailer's pixels.
    void bothMakersStoreOnePicture()
    {
#ifndef TQX_HAVE_THUMBNAILER
        QSKIP("no tqx-thumbnailer in this build");
#else
        struct Case {
            QString name;
            int red, green, blue, alpha;
            std::uint16_t (*word)(int x, int y);
            bool carriesAlpha;
        };
        const Case cases[] = {
            {"alpha-5551", 5, 5, 5, 1,
             [](int x, int y) { return std::uint16_t(((x * 37 + y * 11) & 0x7FFF) | (x / 7 % 2) << 15); }, true},
            {"alpha-4444", 4, 4, 4, 4, [](int x, int y) { return std::uint16_t(x * 131 + y * 257); }, true},
            {"opaque-565", 5, 6, 5, 0, [](int x, int y) { return std::uint16_t(x * 97 + y * 1031); }, false},
            {"all-clear-5551", 5, 5, 5, 1, [](int x, int y) { return std::uint16_t((x * 37 + y * 11) & 0x7FFF); },
             false},
        };
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath("cache/thumbnails");
        auto maker = std::make_unique<TThumbnailMaker>(dir.filePath("cache"), nullptr);
        maker->SetSize(100); // stored at the normal flavour's 128
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        for (const Case& c : cases) {
            fixtures::TextureFile t;
            t.width = 300;
            t.height = 100;
            t.redBits = c.red, t.greenBits = c.green, t.blueBits = c.blue, t.alphaBits = c.alpha;
            for (int y = 0; y < t.height; ++y)
                for (int x = 0; x < t.width; ++x)
                    t.words.push_back(c.word(x, y));
            const QString path = dir.filePath(c.name + ".tqx");
            QVERIFY(WriteFile(path, t.Bytes()));
            QVERIFY(!maker->Find(path, QFileInfo(path).lastModified()));
        }
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == int(std::size(cases)); }, 20000));

        const TThumbnailCache cache(root);
        for (const Case& c : cases) {
            const QString path = dir.filePath(c.name + ".tqx");
            const QString out = dir.filePath(c.name + ".png");
            tqx::WriteTextureThumbnail(ToFsPath(path), ToFsPath(out), TThumbnailCache::FlavourSide(100));
            QStringList byThumbnailer, byWindow;
            const QByteArray thumbnailerPng = ReadAll(out);
            const QByteArray entry = ReadAll(root + "/normal/" + EntryName(path));
            const QList<QByteArray> chunks = PngChunks(thumbnailerPng, &byThumbnailer);
            QVERIFY2(chunks.size() >= 3 && chunks[0].startsWith("IHDR"), qPrintable(c.name));
            QCOMPARE(chunks[0].mid(4, 8), QByteArray("\0\0\0\x80\0\0\0\x2b", 8)); // 128 x 43
            QCOMPARE(int(chunks[0][4 + 9]), c.carriesAlpha ? 6 : 2);               // RGBA or RGB
            QVERIFY2(PngChunks(entry, &byWindow) == chunks, qPrintable(c.name + ": the entry is another picture"));
            QVERIFY(byThumbnailer.isEmpty());
            const std::optional<TThumbnailCache::TKey> key = cache.KeyOf(path);
            QVERIFY(key);
            QVERIFY(byWindow.contains("Thumb::URI=" + key->Uri) && byWindow.contains("Thumb::MTime=" + key->MTime));

            const std::optional<TThumbnail> found = cache.Find(*key, 100);
            QVERIFY(found && found->Error.isEmpty());
            const QImage expected = QImage::fromData(thumbnailerPng, "PNG");
            QCOMPARE(found->Picture.format(), c.carriesAlpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            QVERIFY(SamePixels(found->Picture, expected.convertToFormat(found->Picture.format())));
            bool translucent = false;
            for (int y = 0; y < expected.height(); ++y)
                for (int x = 0; x < expected.width(); ++x)
                    translucent = translucent || qAlpha(expected.pixel(x, y)) < 255;
            QCOMPARE(translucent, c.carriesAlpha);
        }
#endif
    }

    // BMP files share the cache too: the entry is RGBA when the file has an alpha mask, RGB
    // otherwise. Entries other programs wrote (Qt's PNG writer here, in other colour types) are
    // read as well, ARGB32 or RGB32 by their alpha.
    void bitmapsAndOtherProgramsEntries()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString root = dir.filePath("cache/thumbnails");
        QImage picture(200, 100, QImage::Format_ARGB32);
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x)
                picture.setPixel(x, y, qRgba(x, y * 2, 90, x < 100 ? 255 : 60));
        const QString withMask = dir.filePath("mask.bmp"), without = dir.filePath("plain.bmp");
        QVERIFY(WriteFile(withMask, Bmp32(picture, true).toStdString()));
        QVERIFY(WriteFile(without, Bmp32(picture, false).toStdString()));
        auto maker = std::make_unique<TThumbnailMaker>(dir.filePath("cache"), nullptr);
        maker->SetSize(200); // stored at the large flavour's 256: these are not scaled
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        QVERIFY(!maker->Find(withMask, QFileInfo(withMask).lastModified()));
        QVERIFY(!maker->Find(without, QFileInfo(without).lastModified()));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 2; }, 20000));

        const TThumbnailCache cache(root);
        for (const auto& [path, alpha] : {std::pair{withMask, true}, std::pair{without, false}}) {
            const QByteArray entry = ReadAll(root + "/large/" + EntryName(path));
            QVERIFY2(entry.size() > 26, qPrintable(path));
            QCOMPARE(int(entry[25]), alpha ? 6 : 2);
            const std::optional<TThumbnail> found = cache.Find(*cache.KeyOf(path), 200);
            QVERIFY(found && found->Error.isEmpty());
            const QImage want = alpha ? picture : picture.convertToFormat(QImage::Format_RGB32);
            QVERIFY2(SamePixels(found->Picture, want), qPrintable(path));
        }

        // Another program's entries of the same file: grey, indexed with transparency, RGBA.
        const std::optional<TThumbnailCache::TKey> key = cache.KeyOf(without);
        QVERIFY(key);
        QImage translucent = picture;
        QImage indexed(4, 4, QImage::Format_Indexed8);
        indexed.setColorTable({qRgba(255, 0, 0, 0), qRgb(0, 0, 255)});
        indexed.fill(1);
        indexed.setPixel(0, 0, 0);
        const QImage others[] = {picture.convertToFormat(QImage::Format_Grayscale8), indexed, translucent};
        for (QImage other : others) {
            other.setText("Thumb::URI", key->Uri);
            other.setText("Thumb::MTime", key->MTime);
            QVERIFY(other.save(root + "/large/" + key->FileName, "PNG"));
            const std::optional<TThumbnail> found = cache.Find(*key, 200);
            QVERIFY(found);
            QCOMPARE(found->Picture.format(), other.hasAlphaChannel() ? QImage::Format_ARGB32 : QImage::Format_RGB32);
            QVERIFY(SamePixels(found->Picture, other.convertToFormat(found->Picture.format())));
        }
    }

    void everyFolderTheCacheMakesIsTheOwnersAlone()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const mode_t oldMask = ::umask(022);
        const QString cacheHome = dir.filePath("home/.cache"); // missing, as a new user's is
        const TThumbnailCache cache(cacheHome + "/thumbnails");
        const QString path = dir.filePath("a.tqx");
        const bool written = WriteFile(path, Texture(2, 2));
        const std::optional<TThumbnailCache::TKey> key = cache.KeyOf(path);
        QImage picture(2, 2, QImage::Format_ARGB32);
        picture.fill(Qt::blue);
        const bool stored = key && cache.Store(*key, 256, picture) && cache.StoreFailure(*key, "no");
        ::umask(oldMask);
        QVERIFY(written && stored);

        for (const QString folder : {"home", "home/.cache", "home/.cache/thumbnails", "home/.cache/thumbnails/large",
                                     "home/.cache/thumbnails/fail", "home/.cache/thumbnails/fail/tqxviewer"})
            QVERIFY2(ModeOf(dir.filePath(folder)) == (S_IFDIR | 0700),
                     qPrintable(folder + QString(": %1").arg(ModeOf(dir.filePath(folder)), 0, 8)));
        for (const QString entry : {"large/", "fail/tqxviewer/"})
            QCOMPARE(ModeOf(cacheHome + "/thumbnails/" + entry + key->FileName), mode_t(S_IFREG | 0600));
    }

    // Only the user's own is trusted: a folder of the cache another user owns or others may write
    // to is neither read nor written, and an entry that is not a regular file of the user's own is
    // ignored. The rows that give a file to another user need root.
    void onlyTheUsersOwnFoldersAndEntriesAreTrusted()
    {
        const bool root = ::geteuid() == 0;
        QImage picture(128, 43, QImage::Format_RGB32), other(128, 43, QImage::Format_RGB32);
        picture.fill(Qt::red);
        other.fill(Qt::green);
        enum Change { Mode, Owner, Link };
        struct Case {
            const char* name;
            QString path; // below thumbnails/
            Change change;
            mode_t mode;
            bool picturesTrusted, failuresTrusted;
        };
        const Case cases[] = {
            {"thumbnails/ writable by others", "", Mode, 0702, false, false},
            {"thumbnails/ writable by the group", "", Mode, 0770, false, false},
            {"normal/ writable by others", "normal", Mode, 0777, false, true},
            {"fail/ writable by the group", "fail", Mode, 0720, true, false},
            {"fail/tqxviewer/ writable by others", "fail/tqxviewer", Mode, 0703, true, false},
            {"normal/ another user's", "normal", Owner, 0700, false, true},
            {"thumbnails/ another user's", "", Owner, 0700, false, false},
            {"the entry another user's", "normal/ENTRY", Owner, 0600, false, true},
            {"the failure another user's", "fail/tqxviewer/FAILURE", Owner, 0600, true, false},
            {"the entry a link to a good one", "normal/ENTRY", Link, 0600, false, true},
        };
        for (const Case& c : cases) {
            if (c.change == Owner && !root) {
                qInfo("%s: not checked, giving a file to another user needs root", c.name);
                continue;
            }
            QTemporaryDir dir;
            QVERIFY(dir.isValid());
            const QString thumbnails = dir.filePath("thumbnails");
            const TThumbnailCache cache(thumbnails);
            const QString a = dir.filePath("a.tqx"), b = dir.filePath("b.tqx");
            QVERIFY(WriteFile(a, Texture(300, 100)) && WriteFile(b, "not a texture"));
            const auto keyA = cache.KeyOf(a), keyB = cache.KeyOf(b);
            QVERIFY(keyA && keyB);
            QVERIFY(cache.Store(*keyA, 100, picture) && cache.StoreFailure(*keyB, "Stream read error"));
            const QString entry = thumbnails + "/normal/" + keyA->FileName;
            const QString failure = thumbnails + "/fail/tqxviewer/" + keyB->FileName;
            const QByteArray entryBytes = ReadAll(entry), failureBytes = ReadAll(failure);

            QString target = c.path.isEmpty() ? thumbnails : thumbnails + "/" + c.path;
            target.replace("ENTRY", keyA->FileName).replace("FAILURE", keyB->FileName);
            const QByteArray name = QFile::encodeName(target);
            if (c.change == Link) {
                const QString copy = dir.filePath("copy.png");
                QVERIFY(QFile::copy(target, copy) && QFile::remove(target));
                QVERIFY(::symlink(QFile::encodeName(copy).constData(), name.constData()) == 0);
            } else {
                QVERIFY(::chmod(name.constData(), c.mode) == 0);
                if (c.change == Owner)
                    QVERIFY(::chown(name.constData(), kOtherUser, kOtherUser) == 0);
            }
            QVERIFY2(bool(cache.Find(*keyA, 100)) == c.picturesTrusted, c.name);
            QVERIFY2(bool(cache.Find(*keyB, 100)) == c.failuresTrusted, c.name);
            // Nothing is written into a folder that is not trusted (an entry that is not trusted,
            // in a folder that is, is replaced by the user's own).
            const bool entryChanged = c.path.endsWith("ENTRY") || c.path.endsWith("FAILURE");
            const bool pictureFolderTrusted = c.picturesTrusted || entryChanged;
            const bool failureFolderTrusted = c.failuresTrusted || entryChanged;
            QVERIFY2(cache.Store(*keyA, 100, other) == pictureFolderTrusted, c.name);
            QVERIFY2(cache.StoreFailure(*keyB, "Another error") == failureFolderTrusted, c.name);
            if (!pictureFolderTrusted)
                QVERIFY2(ReadAll(entry) == entryBytes, c.name);
            if (!failureFolderTrusted)
                QVERIFY2(ReadAll(failure) == failureBytes, c.name);
            if (c.change == Owner)
                QVERIFY(::chown(name.constData(), ::geteuid(), ::getegid()) == 0);
        }

        // The window's thumbnails are still made where the cache is not trusted, in memory alone;
        // no folder is made in the folder that is not.
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString thumbnails = dir.filePath("cache/thumbnails");
        QVERIFY(QDir().mkpath(thumbnails) && SetMode(thumbnails, 0777));
        const QString path = dir.filePath("a.tqx");
        QVERIFY(WriteFile(path, Texture(300, 100)));
        auto maker = std::make_unique<TThumbnailMaker>(dir.filePath("cache"), nullptr);
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        QVERIFY(!maker->Find(path, QFileInfo(path).lastModified()));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
        const TThumbnail* made = maker->Find(path, QFileInfo(path).lastModified());
        QVERIFY(made && made->Picture.size() == QSize(128, 43));
        QVERIFY(QDir(thumbnails).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
    }

    // A file the user may not read is no broken file: its failure is not stored, so once it may be
    // read its thumbnail is made. As root the permission bits are made to hold (TPermissionBitsHold).
    void aFileTheUserMayNotReadIsNoFailure()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cacheHome = dir.filePath("cache");
        const QString path = dir.filePath("private.tqx");
        QVERIFY(WriteFile(path, Texture(300, 100)) && SetMode(path, 0200));
        const QString failure = cacheHome + "/thumbnails/fail/tqxviewer/" + EntryName(path);
        {
            const TPermissionBitsHold held;
            const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY);
            if (fd >= 0) {
                ::close(fd);
                QSKIP("the permission bits do not hold this user back");
            }
            QCOMPARE(errno, EACCES);
            auto maker = std::make_unique<TThumbnailMaker>(cacheHome, nullptr); // its workers held too
            QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
            QVERIFY(!maker->Find(path, QFileInfo(path).lastModified()));
            QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
            const TThumbnail* refused = maker->Find(path, QFileInfo(path).lastModified());
            QVERIFY(refused && refused->Picture.isNull() && refused->Error.startsWith("Cannot open file " + path));
            maker.reset();
        }
        QVERIFY2(!QFileInfo::exists(failure), "a failure was stored");

        QVERIFY(SetMode(path, 0644)); // the time the file was changed stays
        auto maker = std::make_unique<TThumbnailMaker>(cacheHome, nullptr);
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        QVERIFY(!maker->Find(path, QFileInfo(path).lastModified()));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == 1; }, 20000));
        const TThumbnail* made = maker->Find(path, QFileInfo(path).lastModified());
        QVERIFY(made && made->Error.isEmpty());
        QCOMPARE(made->Picture.size(), QSize(128, 43));
    }

    // The rest of a folder is made for its first kRestOfFolderLimit files, each failure an entry:
    // a folder of more broken files writes no more than that. A file beyond comes when asked for.
    void theRestOfAFolderIsBounded()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int kBeyond = 40;
        QList<std::pair<QString, QDateTime>> files;
        for (int i = 0; i < kRestOfFolderLimit + kBeyond; ++i) {
            const QString path = dir.filePath(QString("empty-%1.tqx").arg(i, 5, 10, QChar('0')));
            QVERIFY(WriteFile(path, ""));
            files.push_back({path, QFileInfo(path).lastModified()});
        }
        const QString fail = dir.filePath("cache/thumbnails/fail/tqxviewer");
        auto maker = std::make_unique<TThumbnailMaker>(dir.filePath("cache"), nullptr);
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        // Given in slices, some twice, as the window's feed gives them.
        for (qsizetype from = 0; from < files.size(); from += 250)
            maker->QueueRest(files.mid(from, 500));
        maker->WaitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(ready.count(), kRestOfFolderLimit);
        QCOMPARE(FileCount(fail), kRestOfFolderLimit);
        const auto& [last, modified] = files.back();
        QVERIFY(!maker->Find(last, modified));
        QVERIFY(QTest::qWaitFor([&] { return ready.count() == kRestOfFolderLimit + 1; }, 20000));
        QVERIFY(QFileInfo::exists(fail + "/" + EntryName(last)));
        // A new folder's work (Cancel) has its own.
        maker->Cancel();
        maker->QueueRest(files.mid(kRestOfFolderLimit));
        maker->WaitForDone();
        QCoreApplication::processEvents();
        QCOMPARE(FileCount(fail), kRestOfFolderLimit + kBeyond);
    }

    // A FIFO where the cache's entry would be, or as the picture itself: reading it would wait for
    // a writer. Each thumbnail still comes, made or with its error.
    void fifosNeverHoldAWorker()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cacheHome = dir.filePath("cache");
        const QString root = cacheHome + "/thumbnails";
        QVERIFY(QDir().mkpath(root + "/normal") && QDir().mkpath(root + "/fail/tqxviewer"));
        for (const QString folder : {"", "/normal", "/fail", "/fail/tqxviewer"}) // the user's alone, whatever the umask
            QVERIFY(SetMode(root + folder, 0700));
        auto makeFifo = [](const QString& path) { return ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0; };

        const QString good = dir.filePath("good.tqx");    // its entry is a FIFO
        const QString broken = dir.filePath("broken.tqx"); // its failure entry is a FIFO
        const QString fifo = dir.filePath("fifo.tqx");     // the picture is a FIFO
        const QString fifoBmp = dir.filePath("fifo.bmp");  // and through the BMP loader
        QVERIFY(WriteFile(good, Texture(300, 100)));
        QVERIFY(WriteFile(broken, "not a texture"));
        const QStringList fifos = {root + "/normal/" + EntryName(good), root + "/fail/tqxviewer/" + EntryName(broken),
                                   fifo, fifoBmp};
        for (const QString& f : fifos)
            QVERIFY(makeFifo(f));

        auto maker = std::make_unique<TThumbnailMaker>(cacheHome, nullptr);
        maker->SetSize(128);
        QSignalSpy ready(maker.get(), &TThumbnailMaker::Ready);
        for (const QString& path : {good, broken, fifo, fifoBmp})
            QVERIFY(!maker->Find(path, QFileInfo(path).lastModified()));
        const bool allCame = QTest::qWaitFor([&] { return ready.count() == 4; }, 20000);
        if (!allCame)
            ReleaseStuckReaders(*maker, fifos);
        QVERIFY2(allCame, qPrintable(QString("%1 of 4 thumbnails came").arg(ready.count())));

        const TThumbnail* made = maker->Find(good, QFileInfo(good).lastModified());
        QVERIFY(made);
        QCOMPARE(made->Picture.size(), QSize(128, 43));
        QVERIFY2(!IsFifo(fifos[0]) && QImage(fifos[0]).size() == QSize(128, 43), "the entry is stored in its place");
        const TThumbnail* failed = maker->Find(broken, QFileInfo(broken).lastModified());
        QVERIFY(failed && failed->Picture.isNull() && !failed->Error.isEmpty());
        for (const QString& path : {fifo, fifoBmp}) {
            const TThumbnail* refused = maker->Find(path, QFileInfo(path).lastModified());
            QVERIFY(refused && refused->Picture.isNull());
            QCOMPARE(refused->Error, QString("Cannot open file ") + path + QString(": Not a regular file"));
        }
    }
};

QTEST_GUILESS_MAIN(ThumbnailCacheTest)
#include "ThumbnailCacheTest.moc"
