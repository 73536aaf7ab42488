#pragma once

// The identities of the texture decoder: its class, the container format it reports, and the
// vendor WIC lists it under; and the class of the shell's thumbnail handler. Fixed for good: installed registrations and programs refer to them.

#include <windows.h>

namespace tqx {

// {A07C9E86-532B-4743-86D1-146870171F09}
inline constexpr GUID kDecoderClsid = {0xa07c9e86, 0x532b, 0x4743, {0x86, 0xd1, 0x14, 0x68, 0x70, 0x17, 0x1f, 0x09}};
// {40EBE5BE-9E98-4BA9-8E9D-49C45EA67D00}
inline constexpr GUID kContainerFormat = {0x40ebe5be, 0x9e98, 0x4ba9, {0x8e, 0x9d, 0x49, 0xc4, 0x5e, 0xa6, 0x7d, 0x00}};
// {24773343-1A66-4C74-9442-D92C4F58E223}
inline constexpr GUID kVendor = {0x24773343, 0x1a66, 0x4c74, {0x94, 0x42, 0xd9, 0x2c, 0x4f, 0x58, 0xe2, 0x23}};

// {9231F2D7-3D7C-49AA-A245-CAB14A97EEC9}
inline constexpr GUID kThumbnailClsid = {0x9231f2d7, 0x3d7c, 0x49aa, {0xa2, 0x45, 0xca, 0xb1, 0x4a, 0x97, 0xee, 0xc9}};

} // namespace tqx
