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
#include <sys/stat.h>
#include <unistd.h>

#include "TextureBytes.h"
#include "ThumbnailCache.h"
#include "ThumbnailMaker.h"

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

        // Nothing inside the thumbnail folder is cached, nor anything without a folder.
        QVERIFY(!cache.KeyOf(root + "/normal/" + key->FileName));
        QVERIFY(!cache.KeyOf(root + "/x.tqx"));
        QVERIFY(cache.KeyOf(dir.filePath("cache/thumbnails-other/x.tqx")));
        QVERIFY(!TThumbnailCache(QString()).KeyOf(path));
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

    // A FIFO where the cache's entry would be, or as the picture itself: reading it would wait for
    // a writer. Each thumbnail still comes, made or with its error.
    void fifosNeverHoldAWorker()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString cacheHome = dir.filePath("cache");
        const QString root = cacheHome + "/thumbnails";
        QVERIFY(QDir().mkpath(root + "/normal") && QDir().mkpath(root + "/fail/tqxviewer"));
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
            QCOMPARE(refused->Error, QString("Cannot open file ") + path);
        }
    }
};

QTEST_GUILESS_MAIN(ThumbnailCacheTest)
#include "ThumbnailCacheTest.moc"
