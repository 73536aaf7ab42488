// The DLL's COM entry points: the class objects of the decoder and the thumbnail handler, and the
// module's lifetime.

#include "Module.h"

#include <unknwn.h>

#include <atomic>

#include "Decoder.h"
#include "Guids.h"
#include "ThumbnailProvider.h"

namespace tqx {

namespace {

HMODULE thisModule = nullptr;
std::atomic<long> alive{0};

// A class object of each class; it lives as long as the module and counts only through LockServer.
class Factory final : public IClassFactory {
public:
    explicit constexpr Factory(HRESULT (*create)(REFIID, void**)) : create_(create) {}

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        if (iid == __uuidof(IUnknown) || iid == __uuidof(IClassFactory)) {
            *out = static_cast<IClassFactory*>(this);
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }

    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown* outer, REFIID iid, void** out) override
    {
        if (!out)
            return E_INVALIDARG;
        *out = nullptr;
        if (outer)
            return CLASS_E_NOAGGREGATION;
        return create_(iid, out);
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL lock) override
    {
        if (lock)
            ModuleAddRef();
        else
            ModuleRelease();
        return S_OK;
    }

private:
    HRESULT (*create_)(REFIID, void**);
};

Factory decoderFactory(CreateDecoder);
Factory thumbnailFactory(CreateThumbnailProvider);

} // namespace

HMODULE ThisModule() { return thisModule; }
void ModuleAddRef() { ++alive; }
void ModuleRelease() { --alive; }
bool ModuleInUse() { return alive.load() > 0; }

} // namespace tqx

extern "C" {

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID)
{
    if (reason == DLL_PROCESS_ATTACH) {
        tqx::thisModule = instance;
        DisableThreadLibraryCalls(instance);
    }
    return TRUE;
}

HRESULT STDAPICALLTYPE DllGetClassObject(REFCLSID clsid, REFIID iid, void** out)
{
    if (!out)
        return E_INVALIDARG;
    *out = nullptr;
    if (clsid == tqx::kDecoderClsid)
        return tqx::decoderFactory.QueryInterface(iid, out);
    if (clsid == tqx::kThumbnailClsid)
        return tqx::thumbnailFactory.QueryInterface(iid, out);
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT STDAPICALLTYPE DllCanUnloadNow()
{
    return tqx::ModuleInUse() ? S_FALSE : S_OK;
}

} // extern "C"
