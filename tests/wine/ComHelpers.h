#pragma once

// What the tests' own COM clients under Wine share (WicRead.cpp, ThumbRead.cpp): UTF-8 text of a
// wide string, and an interface pointer released on every path.

#include <windows.h>

#include <string>

namespace wine_tests {

inline std::string Narrow(const std::wstring& wide)
{
    const int n = WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0,
                                      nullptr, nullptr);
    std::string text(static_cast<std::size_t>(n > 0 ? n : 0), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), n, nullptr,
                        nullptr);
    return text;
}

template <typename T>
class Ref {
public:
    Ref() = default;
    ~Ref()
    {
        if (p_)
            p_->Release();
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    T* operator->() const { return p_; }
    T* Get() const { return p_; }
    T** Put() { return &p_; }
    void** PutVoid() { return reinterpret_cast<void**>(&p_); }

private:
    T* p_ = nullptr;
};

} // namespace wine_tests
