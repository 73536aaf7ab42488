#pragma once

// The texture decoder's COM objects: IWICBitmapDecoder over an IStream, and its one frame,
// IWICBitmapFrameDecode, which copies pixels through TqxFrame.

#include <windows.h>

namespace tqx {

// A new decoder, not yet initialised, as the interface `iid` of it (IClassFactory::CreateInstance).
HRESULT CreateDecoder(REFIID iid, void** out);

} // namespace tqx
