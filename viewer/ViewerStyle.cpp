#include "ViewerStyle.h"

#include "Resources.h"

TViewerStyle::TViewerStyle()
    : extension_(ArtworkIcon(u"glyphs/more"))
{
}

QIcon TViewerStyle::standardIcon(StandardPixmap icon, const QStyleOption* option, const QWidget* widget) const
{
    if (icon == SP_ToolBarHorizontalExtensionButton && !extension_.isNull())
        return extension_;
    return QProxyStyle::standardIcon(icon, option, widget);
}
