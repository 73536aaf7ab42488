#include "SaveDialog.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QStringList>

#include "FileNames.h"
#include "FsPath.h"

namespace {

constexpr QLatin1String kBmpFilter("*.bmp");
constexpr QLatin1String kPngFilter("*.png");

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
    dialog->setSizeGripEnabled(true);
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
    const tqx::PictureFormat named = tqx::PictureFormatForName(ToFsPath(target.Path));
    if (named == tqx::PictureFormat::Png || PictureKindOf(target.Path) == tqx::PictureKind::Bitmap)
        target.Format = named;
    else
        target.Format = dialog.selectedNameFilter() == kPngFilter ? tqx::PictureFormat::Png : tqx::PictureFormat::Bmp;
    return target;
}

void SavePicture(const QImage& picture, const TSaveTarget& target)
{
    QImage converted;
    if (picture.format() != QImage::Format_BGR888)
        converted = picture.convertToFormat(QImage::Format_BGR888);
    const QImage& rows = converted.isNull() ? picture : converted;
    tqx::WritePicture(target.Format, ToFsPath(target.Path), rows.width(), rows.height(), rows.constBits(),
                      rows.bytesPerLine());
}
