// The file list's model on a temporary folder, through its public interface: which files it lists
// for a filter, what its columns show, and the order each column sorts in.

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QLocale>
#include <QPersistentModelIndex>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <ctime>
#include <fcntl.h>
#include <unistd.h>

#include "FsPath.h"
#include "ShellListModel.h"

namespace {

void MakeFile(const QString& path, qint64 size = 0, const QDateTime& modified = {})
{
    // Each step's failure names the file and the system's reason.
    QFile f(path);
    const auto why = [&f, &path](const char* step) {
        return QStringLiteral("%1 %2: %3").arg(QLatin1String(step), path, f.errorString()).toLocal8Bit();
    };
    QVERIFY2(f.open(QIODevice::WriteOnly), why("open").constData());
    QVERIFY2(f.write(QByteArray(size, 'x')) == size, why("write").constData());
    QVERIFY2(f.flush(), why("flush").constData());
    if (modified.isValid())
        QVERIFY2(f.setFileTime(modified, QFileDevice::FileModificationTime), why("set the time of").constData());
}

QStringList Names(const TShellListModel& model)
{
    QStringList names;
    for (int row = 0; row < model.rowCount(); ++row)
        names << model.NameOf(row);
    return names;
}

QStringList Reversed(QStringList list)
{
    std::reverse(list.begin(), list.end());
    return list;
}

} // namespace

class ShellListModelTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
        // A time zone three hours east of UTC, written out so that no zone files are needed: times
        // must be shown in local time, whatever the model keeps them in.
        qputenv("TZ", "XST-3");
        ::tzset();
    }

    void filter_data()
    {
        QTest::addColumn<QStringList>("patterns");
        QTest::addColumn<QStringList>("expected"); // in name order

        // ".hidden.tqx" is hidden and listed, "sub.tqx" a folder and not. "bad\xff.tqx", a name that is
        // not UTF-8, is listed as any other, its byte kept in its name (see DecodeName).
        const QString bad = DecodeName("bad\xff.tqx");
        QTest::newRow("one pattern, any letter case")
            << QStringList{"*.tqx"} << QStringList{".hidden.tqx", "a.tqx", "b.TQX", bad};
        QTest::newRow("pattern in capitals")
            << QStringList{"*.TQX"} << QStringList{".hidden.tqx", "a.tqx", "b.TQX", bad};
        QTest::newRow("several patterns")
            << QStringList{"*.tqx", "*.BMP"} << QStringList{".hidden.tqx", "a.tqx", "b.TQX", bad, "c.bmp"};
        QTest::newRow("a pattern that is not a suffix") << QStringList{"?.*"} << QStringList{"a.tqx", "b.TQX", "c.bmp"};
        QTest::newRow("a wildcard in the suffix") << QStringList{"*.t?x"} << QStringList{".hidden.tqx", "a.tqx", "b.TQX", bad};
        QTest::newRow("no pattern lets every file through")
            << QStringList{}
            << QStringList{".hidden.tqx", "a.tqx", "b.TQX", bad, "c.bmp", "notes.txt", "tqx"};
        QTest::newRow("nothing matches") << QStringList{"*.png"} << QStringList{};
    }

    void filter()
    {
        QFETCH(QStringList, patterns);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const char* name : {"a.tqx", "b.TQX", "c.bmp", "notes.txt", ".hidden.tqx", "tqx"})
            MakeFile(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(QDir(dir.path()).mkdir("sub.tqx"));
        const QByteArray badName = QFile::encodeName(dir.path()) + "/bad\xff.tqx";
        const int fd = ::open(badName.constData(), O_WRONLY | O_CREAT | O_EXCL, 0644);
        QVERIFY(fd >= 0);
        ::close(fd);
        const auto removeBad = qScopeGuard([&] { ::unlink(badName.constData()); }); // Qt cannot name it

        TShellListModel model;
        model.SetFilter(patterns);
        model.Load(dir.path());
        QCOMPARE(model.Folder(), dir.path());
        QCOMPARE(Names(model), expected);
        for (int row = 0; row < model.rowCount(); ++row) {
            QCOMPARE(model.RowOf(Names(model)[row]), row);
            // Shown with the replacement character, and its path the file's own bytes.
            QCOMPARE(model.data(model.index(row, TShellListModel::ColName), Qt::DisplayRole).toString(),
                     DisplayName(Names(model)[row]));
            QVERIFY(::access(EncodeName(model.PathOf(row)).constData(), F_OK) == 0);
        }

        // The filter applies from the next reading; an empty folder name empties the list.
        model.SetFilter({"*.txt"});
        QCOMPARE(Names(model), expected);
        model.Load(dir.path());
        QCOMPARE(Names(model), QStringList{"notes.txt"});
        QCOMPARE(model.PathOf(0), dir.filePath("notes.txt"));
        model.Load(QString());
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(::unlink(badName.constData()), 0); // which QTemporaryDir cannot name either
    }

    void columns()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime when(QDate(2021, 3, 4), QTime(5, 6));
        MakeFile(dir.filePath("empty.qqa"), 0, when);
        MakeFile(dir.filePath("one.qqa"), 1, when);
        MakeFile(dir.filePath("kilo.qqa"), 1024, when);
        MakeFile(dir.filePath("more.qqa"), 1025, when);
        TShellListModel model;
        model.Load(dir.path());

        QCOMPARE(model.columnCount(), 4);
        QStringList headers;
        for (int c = 0; c < model.columnCount(); ++c)
            headers << model.headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
        QCOMPARE(headers, (QStringList{"Name", "Size", "Type", "Modified"}));

        // Whole kilobytes, rounded up.
        const QStringList names = Names(model);
        QCOMPARE(names, (QStringList{"empty.qqa", "kilo.qqa", "more.qqa", "one.qqa"}));
        QStringList sizes;
        for (int row = 0; row < model.rowCount(); ++row) {
            sizes << model.data(model.index(row, TShellListModel::ColSize), Qt::DisplayRole).toString();
            QCOMPARE(model.data(model.index(row, TShellListModel::ColType), Qt::DisplayRole).toString(),
                     QStringLiteral("QQA File"));
            QCOMPARE(model.data(model.index(row, TShellListModel::ColModified), Qt::DisplayRole).toString(),
                     QLocale().toString(when, QLocale::ShortFormat));
        }
        QCOMPARE(sizes, (QStringList{"0 KB", "1 KB", "2 KB", "1 KB"}));
    }

    void sortOrder_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<QStringList>("ascending");

        // Ties go by name: k and n2 have the same size, k and N10 the same time, n2 and N10 the same
        // type, k and m too. Names compare in natural order without regard to case.
        QTest::newRow("name") << int(TShellListModel::ColName) << QStringList{"k.qqz", "m.qqz", "n2.qqa", "N10.qqa"};
        QTest::newRow("size") << int(TShellListModel::ColSize) << QStringList{"m.qqz", "N10.qqa", "k.qqz", "n2.qqa"};
        QTest::newRow("type") << int(TShellListModel::ColType) << QStringList{"n2.qqa", "N10.qqa", "k.qqz", "m.qqz"};
        QTest::newRow("modified") << int(TShellListModel::ColModified) << QStringList{"m.qqz", "k.qqz", "N10.qqa", "n2.qqa"};
    }

    void sortOrder()
    {
        QFETCH(int, column);
        QFETCH(QStringList, ascending);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime t(QDate(2020, 1, 1), QTime(12, 0));
        MakeFile(dir.filePath("m.qqz"), 1, t.addSecs(60));
        MakeFile(dir.filePath("n2.qqa"), 3, t.addSecs(180));
        MakeFile(dir.filePath("N10.qqa"), 2, t.addSecs(120));
        MakeFile(dir.filePath("k.qqz"), 3, t.addSecs(120));

        TShellListModel model;
        model.Load(dir.path());
        model.sort(column, Qt::AscendingOrder);
        QCOMPARE(Names(model), ascending);

        // A row held on to (the selection) follows its file through the sort.
        const QPersistentModelIndex held(model.index(0, TShellListModel::ColName));
        model.sort(column, Qt::DescendingOrder);
        QCOMPARE(Names(model), Reversed(ascending));
        QCOMPARE(held.row(), model.rowCount() - 1);
        QCOMPARE(held.data().toString(), ascending.front());

        // Reading the folder again keeps the order.
        model.Load(dir.path());
        QCOMPARE(Names(model), Reversed(ascending));
    }

    void nameOrder_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QStringList>("expected");

        // Natural order without regard to case; names the collator finds equal (F01 and f1) by their
        // characters. The C locale's collator compares characters without regard to case, numbers
        // not as numbers.
        QTest::newRow("English") << QLocale(QLocale::English, QLocale::UnitedStates)
                                 << QStringList{"a.qqa", "B.qqa", "F01.qqa", "f1.qqa", "f2.qqa", "f10.qqa"};
        QTest::newRow("C") << QLocale::c() << QStringList{"a.qqa", "B.qqa", "F01.qqa", "f1.qqa", "f10.qqa", "f2.qqa"};
    }

    void nameOrder()
    {
        QFETCH(QLocale, locale);
        QFETCH(QStringList, expected);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        for (const QString& name : expected)
            MakeFile(dir.filePath(name));
        QLocale::setDefault(locale);
        const auto restore = qScopeGuard([] { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); });
        TShellListModel model;
        model.Load(dir.path());
        QCOMPARE(Names(model), expected);
        model.sort(TShellListModel::ColName, Qt::DescendingOrder);
        QCOMPARE(Names(model), Reversed(expected));
    }

    // A row's size and time are read when first asked for and then kept until the folder is read
    // again (the thumbnails are filed under the time); a file gone since the reading shows no time.
    void sizeAndTimeKeptUntilReadAgain()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QDateTime when(QDate(2022, 5, 6), QTime(7, 8));
        MakeFile(dir.filePath("gone.qqa"), 10, when);
        MakeFile(dir.filePath("grows.qqa"), 10, when);
        TShellListModel model;
        model.Load(dir.path());
        QCOMPARE(model.SizeOf(1), 10);
        QCOMPARE(model.ModifiedOf(1), when);

        QVERIFY(QFile::remove(dir.filePath("gone.qqa")));
        MakeFile(dir.filePath("grows.qqa"), 3000, when.addDays(1));
        QCOMPARE(model.NameOf(0), QString("gone.qqa"));
        QCOMPARE(model.data(model.index(0, TShellListModel::ColSize), Qt::DisplayRole).toString(), QString("0 KB"));
        QCOMPARE(model.data(model.index(0, TShellListModel::ColModified), Qt::DisplayRole).toString(), QString());
        QCOMPARE(model.data(model.index(1, TShellListModel::ColSize), Qt::DisplayRole).toString(), QString("1 KB"));
        QCOMPARE(model.ModifiedOf(1), when);

        model.Load(dir.path());
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0, TShellListModel::ColSize), Qt::DisplayRole).toString(), QString("3 KB"));
        QCOMPARE(model.ModifiedOf(0), when.addDays(1));
    }

    // A folder big enough that its files' sizes and times are read on several threads: every row
    // gets its own, in the order of each column.
    void bigFolderSortedBySizeAndTime()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        constexpr int kFiles = 9000;
        const QDateTime start(QDate(2021, 1, 1), QTime(0, 0));
        QStringList byName;
        for (int i = 0; i < kFiles; ++i) {
            // Size and time run opposite ways through the names, so each sort is a real reorder.
            const QString name = QStringLiteral("f%1.qqa").arg(i, 4, 10, QLatin1Char('0'));
            MakeFile(dir.filePath(name), (kFiles - i) % 7, start.addSecs(qint64(kFiles - i) * 60));
            byName << name;
        }
        TShellListModel model;
        model.sort(TShellListModel::ColModified, Qt::AscendingOrder);
        model.Load(dir.path());
        QCOMPARE(Names(model), Reversed(byName));
        for (int row : {0, kFiles / 2, kFiles - 1}) {
            const int i = model.NameOf(row).mid(1, 4).toInt();
            QCOMPARE(model.ModifiedOf(row), start.addSecs(qint64(kFiles - i) * 60));
            QCOMPARE(model.SizeOf(row), qint64((kFiles - i) % 7));
        }
        model.sort(TShellListModel::ColSize, Qt::AscendingOrder);
        for (int row = 1; row < kFiles; ++row) {
            const qint64 a = model.SizeOf(row - 1), b = model.SizeOf(row);
            QVERIFY2(a < b || (a == b && model.NameOf(row - 1) < model.NameOf(row)), qPrintable(model.NameOf(row)));
        }
    }
};

QTEST_MAIN(ShellListModelTest)
#include "ShellListModelTest.moc"
