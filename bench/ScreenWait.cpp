// Times one program from its exec to a picture's pixels being on the X server's screen.
//
//   tqx_screen_wait PICTURE.rgb WIDTH HEIGHT TIMEOUT_S -- PROGRAM [ARGUMENTS...]
//
// PICTURE.rgb holds WIDTH x HEIGHT pixels, three bytes each (red, green, blue), rows from the top.
// The program is started with fork and exec; from then on the root window is read back (through
// shared memory when the server offers it) and searched for the picture, at 1:1 anywhere on the
// screen, until every one of its pixels is there. Prints the seconds from the fork to the first
// screen read that holds the whole picture, then ends the program (SIGTERM, later SIGKILL) and waits
// until the picture has left the screen, so that the next run starts from an empty screen.
// The start's reading of the steady clock goes to standard error, for lining up with the program's
// own readings. Exit status 0 when found, 1 on a timeout, 2 on a usage or X error.
//
// Every program measured is polled in the same way, so the poll's cost (one screen read and a scan
// for the picture's first row every 2 ms) weighs on all of them alike.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

constexpr auto kPollInterval = std::chrono::milliseconds(2);
constexpr int kMaxSide = 4096; // the picture searched for; far above any screen we run

// The root window's pixels, read again by Grab().
class TScreen {
public:
    explicit TScreen(Display* display)
        : display_(display), screen_(DefaultScreen(display)), root_(RootWindow(display, screen_)),
          width_(DisplayWidth(display, screen_)), height_(DisplayHeight(display, screen_))
    {
        Visual* visual = DefaultVisual(display, screen_);
        redMask_ = visual->red_mask;
        greenMask_ = visual->green_mask;
        blueMask_ = visual->blue_mask;
        if (XShmQueryExtension(display)) {
            image_ = XShmCreateImage(display, visual, unsigned(DefaultDepth(display, screen_)), ZPixmap, nullptr,
                                     &shm_, unsigned(width_), unsigned(height_));
            if (image_) {
                shm_.shmid = shmget(IPC_PRIVATE, size_t(image_->bytes_per_line) * size_t(height_), IPC_CREAT | 0600);
                shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
                shm_.readOnly = False;
                XShmAttach(display, &shm_);
                XSync(display, False);
                shmctl(shm_.shmid, IPC_RMID, nullptr); // gone once both sides detach
                shared_ = true;
            }
        }
    }
    ~TScreen()
    {
        if (shared_) {
            XShmDetach(display_, &shm_);
            XDestroyImage(image_);
            shmdt(shm_.shmaddr);
        } else if (image_) {
            XDestroyImage(image_);
        }
    }
    TScreen(const TScreen&) = delete;
    TScreen& operator=(const TScreen&) = delete;

    bool Grab()
    {
        if (shared_)
            return XShmGetImage(display_, root_, image_, 0, 0, AllPlanes) != 0;
        if (image_)
            XDestroyImage(image_);
        image_ = XGetImage(display_, root_, 0, 0, unsigned(width_), unsigned(height_), AllPlanes, ZPixmap);
        return image_ != nullptr;
    }
    int Width() const { return width_; }
    int Height() const { return height_; }
    // The pixel at x, y as 0xRRGGBB (24-bit true colour with 8 bits per channel).
    std::uint32_t At(int x, int y) const
    {
        const unsigned long p = XGetPixel(image_, x, y);
        return std::uint32_t(((p & redMask_) >> Shift(redMask_)) << 16 | ((p & greenMask_) >> Shift(greenMask_)) << 8 |
                             ((p & blueMask_) >> Shift(blueMask_)));
    }
    // The row of 32-bit pixels when the server hands them out so (the common case), else nullptr.
    const std::uint32_t* Row(int y) const
    {
        if (image_->bits_per_pixel != 32 || redMask_ != 0xFF0000 || greenMask_ != 0xFF00 || blueMask_ != 0xFF)
            return nullptr;
        return reinterpret_cast<const std::uint32_t*>(image_->data + size_t(y) * size_t(image_->bytes_per_line));
    }

private:
    static unsigned Shift(unsigned long mask)
    {
        unsigned s = 0;
        while (mask && !(mask & 1)) {
            mask >>= 1;
            ++s;
        }
        return s;
    }

    Display* display_;
    int screen_;
    Window root_;
    int width_, height_;
    unsigned long redMask_ = 0, greenMask_ = 0, blueMask_ = 0;
    XImage* image_ = nullptr;
    XShmSegmentInfo shm_{};
    bool shared_ = false;
};

struct TPicture {
    int Width = 0, Height = 0;
    std::vector<std::uint32_t> Pixels; // 0xRRGGBB
    std::uint32_t At(int x, int y) const { return Pixels[size_t(y) * size_t(Width) + size_t(x)]; }
};

std::uint32_t ScreenPixel(const TScreen& screen, int x, int y)
{
    const std::uint32_t* row = screen.Row(y);
    return row ? (row[x] & 0xFFFFFFu) : screen.At(x, y);
}

bool PictureAt(const TScreen& screen, const TPicture& picture, int x, int y)
{
    for (int j = 0; j < picture.Height; ++j)
        for (int i = 0; i < picture.Width; ++i)
            if (ScreenPixel(screen, x + i, y + j) != picture.At(i, j))
                return false;
    return true;
}

// Whether the whole picture is on the screen at 1:1 somewhere. Only places whose pixel matches the
// picture's first one are compared in full.
bool OnScreen(const TScreen& screen, const TPicture& picture)
{
    const std::uint32_t first = picture.At(0, 0);
    for (int y = 0; y + picture.Height <= screen.Height(); ++y) {
        const std::uint32_t* row = screen.Row(y);
        for (int x = 0; x + picture.Width <= screen.Width(); ++x) {
            const std::uint32_t p = row ? (row[x] & 0xFFFFFFu) : screen.At(x, y);
            if (p == first && PictureAt(screen, picture, x, y))
                return true;
        }
    }
    return false;
}

bool ReadPicture(const char* path, int width, int height, TPicture& picture)
{
    if (width <= 0 || height <= 0 || width > kMaxSide || height > kMaxSide)
        return false;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(size_t(width) * size_t(height) * 3);
    if (!in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size())))
        return false;
    picture.Width = width;
    picture.Height = height;
    picture.Pixels.resize(size_t(width) * size_t(height));
    for (size_t i = 0; i < picture.Pixels.size(); ++i)
        picture.Pixels[i] = std::uint32_t(bytes[3 * i]) << 16 | std::uint32_t(bytes[3 * i + 1]) << 8 | bytes[3 * i + 2];
    return true;
}

void EndProgram(pid_t pid)
{
    kill(pid, SIGTERM);
    for (int i = 0; i < 200; ++i) {
        if (waitpid(pid, nullptr, WNOHANG) == pid)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 7 || std::strcmp(argv[5], "--") != 0) {
        std::fprintf(stderr, "usage: %s PICTURE.rgb WIDTH HEIGHT TIMEOUT_S -- PROGRAM [ARGUMENTS...]\n", argv[0]);
        return 2;
    }
    TPicture picture;
    if (!ReadPicture(argv[1], std::atoi(argv[2]), std::atoi(argv[3]), picture)) {
        std::fprintf(stderr, "tqx_screen_wait: cannot read a %s x %s picture from %s\n", argv[2], argv[3], argv[1]);
        return 2;
    }
    const auto timeout = std::chrono::duration<double>(std::atof(argv[4]));
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        std::fprintf(stderr, "tqx_screen_wait: cannot open the X display\n");
        return 2;
    }
    int status = 1;
    {
        TScreen screen(display);
        if (!screen.Grab()) {
            std::fprintf(stderr, "tqx_screen_wait: cannot read the root window\n");
            XCloseDisplay(display);
            return 2;
        }
        if (OnScreen(screen, picture)) {
            std::fprintf(stderr, "tqx_screen_wait: the picture is on the screen before the program started\n");
            XCloseDisplay(display);
            return 2;
        }

        const Clock::time_point start = Clock::now();
        // For lining up with the program's own clock readings (TQX_STARTUP_TRACE).
        std::fprintf(stderr, "tqx_screen_wait: started at %.6f s on the steady clock\n",
                     std::chrono::duration<double>(start.time_since_epoch()).count());
        std::fflush(stderr);
        const pid_t pid = fork();
        if (pid == 0) {
            execvp(argv[6], argv + 6);
            std::perror("tqx_screen_wait: exec");
            _exit(127);
        }
        if (pid < 0) {
            std::perror("tqx_screen_wait: fork");
            XCloseDisplay(display);
            return 2;
        }
        while (Clock::now() - start < timeout) {
            const bool grabbed = screen.Grab();
            const Clock::time_point seen = Clock::now(); // the scan's own time is not counted
            if (grabbed && OnScreen(screen, picture)) {
                const std::chrono::duration<double> took = seen - start;
                std::printf("%.6f\n", took.count());
                status = 0;
                break;
            }
            if (waitpid(pid, nullptr, WNOHANG) == pid) {
                std::fprintf(stderr, "tqx_screen_wait: %s ended before its picture was on the screen\n", argv[6]);
                XCloseDisplay(display);
                return 1;
            }
            std::this_thread::sleep_for(kPollInterval);
        }
        if (status != 0)
            std::fprintf(stderr, "tqx_screen_wait: %s: no picture on the screen after %s s\n", argv[6], argv[4]);
        EndProgram(pid);
        // The server takes the windows away once the client's connection is gone.
        const Clock::time_point ended = Clock::now();
        while (Clock::now() - ended < std::chrono::seconds(5) && screen.Grab() && OnScreen(screen, picture))
            std::this_thread::sleep_for(kPollInterval);
    }
    XCloseDisplay(display);
    return status;
}
