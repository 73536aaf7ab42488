#include "Resources.h"

#include <QIconEngine>
#include <QImage>
#include <QImageReader>
#include <QPixmap>

#include <memory>
#include <optional>

namespace {

QString ArtworkPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".png"));
}

} // namespace

void InitResources()
{
    Q_INIT_RESOURCE(resources);
}

QString ArtworkSvgPath(QStringView name)
{
    return QStringLiteral(":/").append(name).append(QLatin1String(".svg"));
}

namespace {

// Reads the two PNG files of an icon.
QIcon ReadArtwork(const QString& name)
{
    QIcon icon;
    const QString path = ArtworkPath(name);
    const QString twice = path.chopped(4) + QLatin1String("@2x.png");
    for (const QString& file : {path, twice}) {
        QImageReader reader(file, "png");
        reader.setAutoDetectImageFormat(false);
        const QImage image = reader.read();
        if (!image.isNull())
            icon.addPixmap(QPixmap::fromImage(image));
    }
    return icon;
}

// An icon whose files are read when it is first drawn or measured, by the icon of their pixmaps
// that it then hands every question to. The copies of an icon share what was read.
class TArtworkEngine : public QIconEngine {
public:
    explicit TArtworkEngine(QString name)
        : read_(std::make_shared<Read>(Read{std::move(name), std::nullopt}))
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    // At a ratio of 1 the icon asks its engine for the size it is given, unscaled.
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, 1.0, mode, state);
    }
    // Above a ratio of 1 the icon asks for the size in the device's pixels and the ratio.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return pixmap(size, mode, state).size();
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    bool isNull() override { return false; } // every picture of the list is built in
    QIconEngine* clone() const override { return new TArtworkEngine(*this); }

private:
    struct Read {
        QString name;
        std::optional<QIcon> icon;
    };

    const QIcon& Icon()
    {
        if (!read_->icon)
            read_->icon = ReadArtwork(read_->name);
        return *read_->icon;
    }

    std::shared_ptr<Read> read_;
};

} // namespace

QIcon ArtworkIcon(QStringView name)
{
    return QIcon(new TArtworkEngine(name.toString()));
}
