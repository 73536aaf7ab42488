#include "SaveDialog.h"

#include <QCheckBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QImage>
#include <QStringList>

#include <cstdint>
#include <vector>

#include "FileNames.h"
#include "FsPath.h"
#include "ShownPicture.h"
#include "FileError.h"
#include "TextureReader.h"
#include "TextureWords.h"

namespace {

constexpr QLatin1String kBmpFilter("*.bmp");
constexpr QLatin1String kPngFilter("*.png");
constexpr QLatin1String kKeepAlphaName("chkKeepAlpha");

QString SuffixOf(const QString& filter)
{
    return filter == kPngFilter ? QStringLiteral("png") : QStringLiteral("bmp");
}

} // namespace

QFileDialog* MakeSaveDialog(QWidget* parent)
{
    auto* dialog = new QFileDialog(parent, QStringLiteral("Save As"));
    dialog->setObjectName(QStringLiteral("dlgSave"));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("bmp"));
    dialog->setNameFilters({kBmpFilter, kPngFilter, QStringLiteral("All Files (*.*)")});
    dialog->setOption(QFileDialog::DontConfirmOverwrite, true);
    // The desktop's own dialog takes no widgets of ours; Qt's lays its parts out in a grid.
    dialog->setOption(QFileDialog::DontUseNativeDialog, true);
    dialog->setSizeGripEnabled(true);
    auto* keepAlpha = new QCheckBox(QStringLiteral("Keep alpha"), dialog);
    keepAlpha->setObjectName(kKeepAlphaName);
    keepAlpha->setToolTip(QStringLiteral("A PNG file keeps the texture's alpha bits"));
    keepAlpha->setChecked(true);
    if (auto* grid = qobject_cast<QGridLayout*>(dialog->layout()))
        grid->addWidget(keepAlpha, grid->rowCount(), 0, 1, grid->columnCount());
    QObject::connect(dialog, &QFileDialog::filterSelected, dialog,
                     [dialog](const QString& filter) { dialog->setDefaultSuffix(SuffixOf(filter)); });
    return dialog;
}

std::optional<TSaveTarget> AskSaveTarget(QFileDialog& dialog, const QString& saveName)
{
    dialog.selectNameFilter(kBmpFilter);
    dialog.setDefaultSuffix(QStringLiteral("bmp"));
    dialog.setDirectory(QFileInfo(saveName).absolutePath());
    dialog.selectFile(QFileInfo(saveName).fileName());
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    const QStringList chosen = dialog.selectedFiles();
    if (chosen.isEmpty())
        return std::nullopt;
    TSaveTarget target{chosen.front()};
    if (const auto* keepAlpha = dialog.findChild<QCheckBox*>(kKeepAlphaName))
        target.KeepAlpha = keepAlpha->isChecked();
    const tqx::PictureFormat named = tqx::PictureFormatForName(ToFsPath(target.Path));
    if (named == tqx::PictureFormat::Png || PictureKindOf(target.Path) == tqx::PictureKind::Bitmap)
        target.Format = named;
    else
        target.Format = dialog.selectedNameFilter() == kPngFilter ? tqx::PictureFormat::Png : tqx::PictureFormat::Bmp;
    return target;
}

namespace {

// `rows` (Format_BGR888) with the texture's alpha, written as an RGBA PNG a row at a time.
void SaveWithAlpha(const QImage& rows, tqx::TextureReader& texture, const TSaveTarget& target)
{
    const int width = rows.width();
    const int height = rows.height();
    QImage plane(width, height, QImage::Format_Grayscale8);
    if (plane.isNull())
        throw tqx::FileError(tqx::ErrorCode::NotEnoughMemory, "Not enough memory for the picture's alpha");
    tqx::ReadAlphaPlane(texture, plane.bits(), plane.bytesPerLine());
    const auto writer = tqx::CreatePictureWriter(target.Format, ToFsPath(target.Path), width, height, true);
    std::vector<std::uint8_t> bgra(std::size_t(width) * 4);
    for (int y = 0; y < height; ++y) {
        const uchar* bgr = rows.constScanLine(y);
        const uchar* alpha = plane.constScanLine(y);
        for (std::size_t x = 0; x < std::size_t(width); ++x) {
            bgra[4 * x] = bgr[3 * x];
            bgra[4 * x + 1] = bgr[3 * x + 1];
            bgra[4 * x + 2] = bgr[3 * x + 2];
            bgra[4 * x + 3] = alpha[x];
        }
        writer->WriteRows(bgra.data(), 1, 0);
    }
    writer->Commit();
}

} // namespace

void SavePicture(const QImage& picture, const TShownPicture& texture, const TSaveTarget& target)
{
    QImage converted;
    if (picture.format() != QImage::Format_BGR888)
        converted = picture.convertToFormat(QImage::Format_BGR888);
    const QImage& rows = converted.isNull() ? picture : converted;
    if (target.Format == tqx::PictureFormat::Png && target.KeepAlpha && texture.IsTexture() &&
        tqx::HasAlpha(texture.Channels)) {
        tqx::TextureReader reader(ToFsPath(texture.Path));
        if (reader.Width() != rows.width() || reader.Height() != rows.height())
            throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        if (tqx::CarriesAlpha(reader)) {
            SaveWithAlpha(rows, reader, target);
            return;
        }
    }
    tqx::WritePicture(target.Format, ToFsPath(target.Path), rows.width(), rows.height(), rows.constBits(),
                      rows.bytesPerLine());
}
