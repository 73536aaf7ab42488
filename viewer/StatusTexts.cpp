#include "StatusTexts.h"

#include "FileNames.h"
#include "FsPath.h"

QString ElapsedText(qint64 milliseconds, const QLocale& locale)
{
    QLocale l = locale;
    l.setNumberOptions(QLocale::OmitGroupSeparator);
    const float seconds = float(milliseconds) / 1000.0f;
    return l.toString(double(seconds), 'f', 2) + QStringLiteral(" s");
}

std::array<QString, 4> PanelTexts(const TShownPicture& shown)
{
    const QString name = DisplayName(FileNameOf(shown.Path)); // a byte that is not UTF-8 as \ufffd
    if (shown.Failed())
        return {name, QString(), QString(), shown.Error};
    return {name, QStringLiteral("%1 x %2").arg(shown.Width).arg(shown.Height), shown.Format,
            ElapsedText(shown.ElapsedMs)};
}
