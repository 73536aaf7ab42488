#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace tqx {

// A zlib stream (the 2-byte header, deflate data, the Adler-32 of what it holds) inflated piece by
// piece: input is handed over as it is read, output is taken in pieces of any size, and only the
// inflater's own state (its 32 KiB window among it) is held. Built on ISA-L's isal_inflate where
// the build has it (TQX_HAVE_ISAL), on zlib's inflate otherwise; both check the header and the
// checksum, and give the same bytes.
class Inflater {
public:
    enum class Status {
        More,    // wants more input, or more room for output
        End,     // the stream and its checksum are complete; nothing more comes out
        Damaged, // the data cannot be inflated, or its checksum is wrong: Problem() says which
    };

    Inflater();
    ~Inflater();
    Inflater(const Inflater&) = delete;
    Inflater& operator=(const Inflater&) = delete;

    // The next input, which must stay in place until WantsInput() or the stream has ended.
    void SetInput(const std::uint8_t* data, std::size_t size);
    // True when Inflate can give nothing more without more input: before the first SetInput, and
    // after an Inflate that used up its input without filling `out`. (All the input can have been
    // taken while output is still held inside: only a call that leaves room in `out` tells.)
    bool WantsInput() const { return wantsInput_; }

    // Inflates into `out`, at most `size` bytes; `produced` tells how many were written. Returns
    // when the input is used up, `out` is full, the stream ends or the data is found damaged.
    Status Inflate(std::uint8_t* out, std::size_t size, std::size_t& produced);

    // What was wrong with the data, once Inflate returned Damaged.
    const char* Problem() const { return problem_; }

    // The library that inflates, for the benchmarks' notes: "ISA-L" or "zlib".
    static const char* Library();

private:
    struct State;
    std::unique_ptr<State> state_;
    const char* problem_ = "";
    bool wantsInput_ = true;
};

// The CRC-32 of PNG chunks (and of gzip and Ethernet), continued from `crc` (0 to start).
std::uint32_t Crc32(std::uint32_t crc, const std::uint8_t* data, std::size_t size);

} // namespace tqx
