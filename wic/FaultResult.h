#pragma once

// The WIC door's one table from a fault of the texture library to the HRESULT a COM caller gets,
// and the guard every COM method runs its work in: no exception leaves a COM method.

#include <windows.h>
#include <wincodec.h>

#include <new>

#include "FileError.h"

namespace tqx {

// A fault of the texture library as WIC reports it.
inline HRESULT ResultOf(const FileError& error)
{
    switch (error.Code()) {
    case ErrorCode::UnsupportedVersion:
        return WINCODEC_ERR_UNKNOWNIMAGEFORMAT;
    case ErrorCode::StreamRead:
    case ErrorCode::PictureSize:
        return WINCODEC_ERR_BADIMAGE;
    case ErrorCode::NotEnoughMemory:
        return E_OUTOFMEMORY;
    default:
        return E_FAIL;
    }
}

// Runs `work`, turning whatever it throws into an HRESULT.
template <typename Work>
HRESULT Guarded(Work&& work) noexcept
{
    try {
        return work();
    } catch (const FileError& error) {
        return ResultOf(error);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (...) {
        return E_FAIL;
    }
}

} // namespace tqx
