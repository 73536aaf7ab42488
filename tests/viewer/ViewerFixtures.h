#pragma once

// Files for the window tests, made byte by byte so each test holds exactly the file it needs.

#include <QApplication>
#include <QByteArray>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QLineEdit>
#include <QString>
#include <QTimer>
#include <QWidget>
#include <QtTest>
#include <QtEndian>

#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "ShellControls.h"
#include "TextureBytes.h"
#include "uMain.h"

namespace fixtures {

inline void AppendU16(QByteArray& b, std::uint16_t v)
{
    b.append(char(v & 0xFF));
    b.append(char(v >> 8));
}

inline void AppendU32(QByteArray& b, std::uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.append(char((v >> (8 * i)) & 0xFF));
}

inline bool WriteFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
}

// A version-1 texture with channel counts r-g-b-a and the given words, top row first.
inline QByteArray Texture(int w, int h, const std::vector<std::uint16_t>& words, int r = 5, int g = 6, int b = 5,
                          int a = 0, std::uint32_t version = 1)
{
    TextureFile t;
    t.version = version;
    t.width = w;
    t.height = h;
    t.redBits = r;
    t.greenBits = g;
    t.blueBits = b;
    t.alphaBits = a;
    t.words = words;
    return QByteArray::fromStdString(t.Bytes());
}

// A texture of w x h whose pixel (x, y) holds the word x * 31 + y * 2047 (wrapping), so that
// neighbouring pixels differ in every channel.
inline std::vector<std::uint16_t> PatternWords(int w, int h)
{
    std::vector<std::uint16_t> words;
    words.reserve(size_t(w) * size_t(h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            words.push_back(std::uint16_t(x * 31 + y * 2047));
    return words;
}

// The 5-6-5 rule written out on its own: each channel's bits at the top of its byte.
inline std::uint32_t Rgb565(std::uint16_t w)
{
    const unsigned b = (w & 0x1Fu) << 3;
    const unsigned g = ((w >> 5) & 0x3Fu) << 2;
    const unsigned r = ((w >> 11) & 0x1Fu) << 3;
    return 0xFF000000u | r << 16 | g << 8 | b;
}

// A BMP with a 40-byte info header. `masks` are written after the header when non-empty,
// `palette` entries are 0x00RRGGBB, `pixels` is the pixel data exactly as stored.
inline QByteArray Bmp(int w, int h, int bitCount, std::uint32_t compression, const QByteArray& pixels,
                      const std::vector<std::uint32_t>& palette = {}, const std::vector<std::uint32_t>& masks = {})
{
    const std::uint32_t offBits = 14 + 40 + std::uint32_t(masks.size() * 4 + palette.size() * 4);
    QByteArray b;
    b.append("BM");
    AppendU32(b, offBits + std::uint32_t(pixels.size()));
    AppendU32(b, 0);
    AppendU32(b, offBits);
    AppendU32(b, 40);
    AppendU32(b, std::uint32_t(w));
    AppendU32(b, std::uint32_t(h));
    AppendU16(b, 1);
    AppendU16(b, std::uint16_t(bitCount));
    AppendU32(b, compression);
    AppendU32(b, std::uint32_t(pixels.size()));
    AppendU32(b, 2835);
    AppendU32(b, 2835);
    AppendU32(b, std::uint32_t(palette.size()));
    AppendU32(b, 0);
    for (std::uint32_t m : masks)
        AppendU32(b, m);
    for (std::uint32_t c : palette)
        AppendU32(b, c);
    b.append(pixels);
    return b;
}

inline QByteArray Bytes(std::initializer_list<int> values)
{
    QByteArray b;
    for (int v : values)
        b.append(char(v));
    return b;
}

// Calls `action` with the next modal widget of type T once it is up and running its own event loop
// (a dialog's exec() does not return to the test until something answers it).
// Returns the watching timer, which a test deletes if the dialog is not to come after all.
template <class T>
QTimer* OnNextModal(std::function<void(T*)> action)
{
    auto* timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, action] {
        if (auto* w = qobject_cast<T*>(QApplication::activeModalWidget()); w && w->isVisible()) {
            timer->stop();
            timer->deleteLater();
            action(w);
        }
    });
    timer->start();
    return timer;
}

// Row of the list item called `name`, or -1.
inline int RowOf(const TPTShellList* list, const QString& name)
{
    for (int i = 0; i < list->ItemCount(); ++i)
        if (list->ItemFileName(i) == name)
            return i;
    return -1;
}

// A click on the list item called `name`, as the user makes it.
// A shown window on the screen and completed: one showing a texture from the command line makes its
// tool bar, list and status bar after its first paint.
inline bool WaitForWindow(TfrmMain& w)
{
    return QTest::qWaitForWindowExposed(&w) && QTest::qWaitFor([&] { return w.WindowComplete(); });
}

inline void ClickItem(TfrmMain& w, const QString& name)
{
    const int row = RowOf(w.Chrome().PTShellList1, name);
    QVERIFY2(row >= 0, qPrintable(name + " is not listed"));
    const QModelIndex index = w.Chrome().PTShellList1->model()->index(row, 0);
    w.Chrome().PTShellList1->scrollTo(index);
    const QRect r = w.Chrome().PTShellList1->visualRect(index);
    QVERIFY(!r.isEmpty());
    QTest::mouseClick(w.Chrome().PTShellList1->viewport(), Qt::LeftButton, {}, r.center());
}

inline QLineEdit* FileNameEdit(QFileDialog* d)
{
    return d->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
}

// Types `name` into the save dialog and confirms it; `proposed` receives what the dialog offered.
// A non-empty `filter` is chosen first in the dialog's file type box, as the user does. With
// `keepAlpha`, the "Keep alpha" box is clicked first when it is not already so; `keptAlpha`
// receives how the box was found.
inline void AnswerSaveDialog(const QString& name, QString* proposed = nullptr, QString* folder = nullptr,
                             const QString& filter = QString(), std::optional<bool> keepAlpha = std::nullopt,
                             bool* keptAlpha = nullptr)
{
    OnNextModal<QFileDialog>([name, proposed, folder, filter, keepAlpha, keptAlpha](QFileDialog* d) {
        QLineEdit* edit = FileNameEdit(d);
        if (proposed)
            *proposed = edit ? edit->text() : QString();
        if (folder)
            *folder = d->directory().absolutePath();
        auto* types = d->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
        auto* box = d->findChild<QCheckBox*>(QStringLiteral("chkKeepAlpha"));
        if (!edit || (!filter.isEmpty() && (!types || types->findText(filter) < 0)) ||
            ((keepAlpha || keptAlpha) && (!box || !box->isVisible()))) {
            d->reject();
            return;
        }
        if (keptAlpha)
            *keptAlpha = box->isChecked();
        if (keepAlpha && box->isChecked() != *keepAlpha) {
            box->setFocus();
            QTest::keyClick(box, Qt::Key_Space);
        }
        if (!filter.isEmpty()) {
            types->setFocus();
            while (types->currentText() != filter)
                QTest::keyClick(types, types->currentIndex() < types->findText(filter) ? Qt::Key_Down : Qt::Key_Up);
        }
        edit->setFocus();
        edit->selectAll();
        QTest::keyClicks(edit, name);
        // The name completer may have opened its list over the dialog; Return would go to it.
        if (QWidget* popup = QApplication::activePopupWidget())
            popup->hide();
        QTest::keyClick(edit, Qt::Key_Return);
    });
}

} // namespace fixtures
