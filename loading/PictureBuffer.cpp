#include "PictureBuffer.h"

#include <cstdint>
#include <cstdlib>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(_WIN32)
#include <malloc.h>
#endif

namespace {

constexpr std::size_t kHugePage = std::size_t(2) << 20;
constexpr std::size_t kCacheLine = 64;

void* AllocateAligned(std::size_t alignment, std::size_t size)
{
#if defined(_WIN32)
    return _aligned_malloc(size, alignment);
#else
    void* p = nullptr;
    return posix_memalign(&p, alignment, size) == 0 ? p : nullptr;
#endif
}

void FreeAligned(void* p)
{
#if defined(_WIN32)
    _aligned_free(p);
#else
    std::free(p);
#endif
}

} // namespace

QImage NewPicture(int width, int height, QImage::Format format)
{
    const int bytesPerPixel = QImage::toPixelFormat(format).bitsPerPixel() / 8;
    if (width <= 0 || height <= 0 || (bytesPerPixel != 3 && bytesPerPixel != 4))
        return QImage();
    const qsizetype stride = (qsizetype(width) * bytesPerPixel + 3) & ~qsizetype(3);
    const std::size_t bytes = std::size_t(stride) * std::size_t(height);
    const bool huge = bytes >= kHugePage;
    // Whole huge pages, so the last one is not shared with whatever the allocator puts behind it.
    const std::size_t rounded = huge ? (bytes + kHugePage - 1) & ~(kHugePage - 1) : bytes;
    void* memory = AllocateAligned(huge ? kHugePage : kCacheLine, rounded);
    if (!memory)
        return QImage();
#if defined(__linux__) && defined(MADV_HUGEPAGE)
    if (huge)
        ::madvise(memory, rounded, MADV_HUGEPAGE); // advice only: without huge pages it still works
#endif
    QImage picture(static_cast<uchar*>(memory), width, height, stride, format, FreeAligned, memory);
    if (picture.isNull())
        FreeAligned(memory);
    return picture;
}

bool CanReusePicture(const QImage& picture, int width, int height)
{
    return !picture.isNull() && picture.width() == width && picture.height() == height &&
           picture.format() == QImage::Format_BGR888 && picture.isDetached();
}
