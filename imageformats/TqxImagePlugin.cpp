#include "TqxImagePlugin.h"

#include "TqxImageHandler.h"

QImageIOPlugin::Capabilities TqxImagePlugin::capabilities(QIODevice* device, const QByteArray& format) const
{
    if (format == "tqx")
        return CanRead | CanWrite;
    if (!format.isEmpty() || device == nullptr || !device->isOpen())
        return {};
    Capabilities capabilities;
    if (device->isReadable() && TqxImageHandler::canRead(device))
        capabilities |= CanRead;
    return capabilities;
}

QImageIOHandler* TqxImagePlugin::create(QIODevice* device, const QByteArray& format) const
{
    auto* handler = new TqxImageHandler;
    handler->setDevice(device);
    handler->setFormat(format.isEmpty() ? QByteArray("tqx") : format);
    return handler;
}
