#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <unistd.h>

// Builds texture files byte by byte, so tests can describe exactly the file they need.
class Bytes {
public:
    Bytes& u32(std::uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            data_.push_back(static_cast<char>(v >> (8 * i)));
        return *this;
    }
    Bytes& i32(std::int32_t v) { return u32(static_cast<std::uint32_t>(v)); }
    Bytes& u16(std::uint16_t v)
    {
        data_.push_back(static_cast<char>(v));
        data_.push_back(static_cast<char>(v >> 8));
        return *this;
    }
    Bytes& fill(std::size_t count, char c)
    {
        data_.append(count, c);
        return *this;
    }
    Bytes& header(std::uint32_t version, std::int32_t w, std::int32_t h) { return u32(version).i32(w).i32(h); }
    Bytes& channels(std::int32_t r, std::int32_t g, std::int32_t b, std::int32_t a) { return i32(r).i32(g).i32(b).i32(a); }
    Bytes& words(const std::vector<std::uint16_t>& ws)
    {
        for (auto w : ws)
            u16(w);
        return *this;
    }
    Bytes& truncate(std::size_t size)
    {
        data_.resize(size);
        return *this;
    }
    const std::string& str() const { return data_; }
    std::size_t size() const { return data_.size(); }

private:
    std::string data_;
};

// A folder under the system's temporary folder, removed with everything in it.
class TempDir {
public:
    TempDir()
    {
        auto base = std::filesystem::temp_directory_path();
        for (int i = 0;; ++i) {
            path_ = base / ("tqx-test-" + std::to_string(::getpid()) + "-" + std::to_string(counter_++));
            if (std::filesystem::create_directory(path_))
                break;
        }
    }
    ~TempDir()
    {
        std::error_code ec;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::add, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }
    std::filesystem::path write(const std::string& name, const std::string& bytes) const
    {
        const auto p = path_ / name;
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }

private:
    static inline int counter_ = 0;
    std::filesystem::path path_;
};
