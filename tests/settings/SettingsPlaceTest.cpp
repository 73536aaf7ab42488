// Where the settings file lives: the rule that keeps an installed copy out of its own folder, whoever
// runs it, and a portable copy or a build folder writing beside itself; and the owner fact it needs.

#include <QTemporaryDir>
#include <QtTest>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "SettingsFile.h"

Q_DECLARE_METATYPE(TSettingsPlace)

class SettingsPlaceTest : public QObject {
    Q_OBJECT
private slots:
    void rule_data();
    void rule();
    void folderOwner();
};

void SettingsPlaceTest::rule_data()
{
    QTest::addColumn<QString>("folder");
    QTest::addColumn<bool>("ownedByUser"); // the folder's owner runs the program
    QTest::addColumn<QStringList>("systemFolders");
    QTest::addColumn<TSettingsPlace>("place");
    constexpr TSettingsPlace beside = TSettingsPlace::ProgramFolder;
    constexpr TSettingsPlace config = TSettingsPlace::ConfigFolder;

#ifndef _WIN32
    // The folders of this system. Root owns the installed folders, a user does not.
    const QStringList posix = SystemFolders();
    QTest::newRow("root, /usr/bin") << "/usr/bin" << true << posix << config;
    QTest::newRow("user, /usr/bin") << "/usr/bin" << false << posix << config;
    QTest::newRow("root, /usr/local/bin") << "/usr/local/bin" << true << posix << config;
    QTest::newRow("root, /opt/tqxviewer/bin") << "/opt/tqxviewer/bin" << true << posix << config;
    QTest::newRow("user, /opt/tqxviewer") << "/opt/tqxviewer" << false << posix << config;
    QTest::newRow("root, /usr/lib/tqxviewer") << "/usr/lib/tqxviewer" << true << posix << config;
    QTest::newRow("root, /bin") << "/bin" << true << posix << config;
    QTest::newRow("root, /sbin") << "/sbin" << true << posix << config;
    QTest::newRow("root, /lib64/tqx") << "/lib64/tqx" << true << posix << config;
    QTest::newRow("root, /snap/tqxviewer/12/bin") << "/snap/tqxviewer/12/bin" << true << posix << config;
    QTest::newRow("root, /usr itself") << "/usr" << true << posix << config;
    QTest::newRow("root, /usr/./bin/") << "/usr/./bin/" << true << posix << config;
    // Copies in a folder of the user's own.
    QTest::newRow("user, build folder") << "/home/alice/src/tqx/build/bin" << true << posix << beside;
    QTest::newRow("root, build folder root made") << "/work/main/build/bin" << true << posix << beside;
    QTest::newRow("user, portable copy at home") << "/home/alice/Apps/tqxviewer" << true << posix << beside;
    QTest::newRow("root, portable copy in /root") << "/root/tqxviewer" << true << posix << beside;
    QTest::newRow("user, copy in /tmp") << "/tmp/tqx-viewer.X1/bin" << true << posix << beside;
    // Someone else's folder: root running a user's copy with sudo, a user running a shared copy.
    QTest::newRow("root, alice's portable copy") << "/home/alice/Apps/tqxviewer" << false << posix << config;
    QTest::newRow("root, alice's build folder") << "/home/alice/src/tqx/build/bin" << false << posix << config;
    QTest::newRow("user, a shared copy") << "/srv/tools/tqxviewer" << false << posix << config;
    // A system folder's name only as the start of another name, or left by "..".
    QTest::newRow("root, /usrlocal/bin") << "/usrlocal/bin" << true << posix << beside;
    QTest::newRow("root, /optional/bin") << "/optional/bin" << true << posix << beside;
    QTest::newRow("root, /usr/../home/root/bin") << "/usr/../home/root/bin" << true << posix << beside;
#endif

    // Windows' folders, as the environment names them.
    const QStringList windows = {QStringLiteral("C:/Program Files"), QStringLiteral("C:/Program Files (x86)")};
    QTest::newRow("per-machine install") << "C:/Program Files/TQX Viewer" << true << windows << config;
    QTest::newRow("per-machine install, 32-bit") << "C:/Program Files (x86)/TQX Viewer" << true << windows << config;
    QTest::newRow("per-user install") << "C:/Users/alice/AppData/Local/Programs/TQX Viewer" << true << windows << beside;
    QTest::newRow("portable copy on a stick") << "E:/tqxviewer" << true << windows << beside;
    QTest::newRow("a folder beside Program Files") << "C:/Program Files Extra/TQX Viewer" << true << windows << beside;
#ifdef _WIN32
    QTest::newRow("per-machine install, other case and separators")
        << "c:\\PROGRAM FILES\\TQX Viewer" << true << QStringList{QStringLiteral("C:\\Program Files")} << config;
#endif
}

void SettingsPlaceTest::rule()
{
    QFETCH(QString, folder);
    QFETCH(bool, ownedByUser);
    QFETCH(QStringList, systemFolders);
    QFETCH(TSettingsPlace, place);
    QCOMPARE(SettingsPlaceOf(folder, ownedByUser, systemFolders), place);
}

void SettingsPlaceTest::folderOwner()
{
#ifdef _WIN32
    QSKIP("folders have no owning user id on Windows");
#else
    QTemporaryDir own;
    QVERIFY(own.isValid());
    QVERIFY(FolderOwnedByUser(own.path()));
    QVERIFY(!FolderOwnedByUser(own.filePath(QStringLiteral("missing"))));
    QVERIFY(!FolderOwnedByUser(QString()));
    if (::geteuid() == 0) {
        // Root runs a copy in a folder it has given to another user.
        QVERIFY(::chown(QFile::encodeName(own.path()).constData(), 65534, 65534) == 0);
        QVERIFY(!FolderOwnedByUser(own.path()));
    } else {
        QVERIFY(!FolderOwnedByUser(QStringLiteral("/"))); // root's
    }
#endif
}

QTEST_GUILESS_MAIN(SettingsPlaceTest)
#include "SettingsPlaceTest.moc"
