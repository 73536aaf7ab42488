// _tqx: the texture library for the Pillow plugin tqx_pillow, through the CPython API. Pillow's file
// objects are read at offsets by a ByteSource of their own and written in order by a ByteSink, so
// a texture opened from a path, a BytesIO or any other file object takes the library's checks and
// bounded reads. A texture and a writer are capsules the package's Python code holds; every fault
// of the library becomes a Python exception with the library's text.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "ByteSink.h"
#include "ByteSource.h"
#include "FileError.h"
#include "ScaledRows.h"
#include "TextureFormat.h"
#include "TextureLayout.h"
#include "TexturePicture.h"
#include "TextureReader.h"
#include "TextureSignature.h"
#include "TextureWriter.h"

namespace {

// A Python exception is set; the call returns NULL with it.
struct PythonError {};

// One owned reference, dropped at the end of its scope.
class Ref {
public:
    explicit Ref(PyObject* object) : object_(object)
    {
        if (!object_)
            throw PythonError{};
    }
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    ~Ref() { Py_XDECREF(object_); }
    PyObject* Get() const { return object_; }

private:
    PyObject* object_;
};

// A Python file object, held as long as the source or sink is.
class FileObject {
public:
    explicit FileObject(PyObject* file) : file_(file) { Py_INCREF(file_); }
    FileObject(const FileObject&) = delete;
    FileObject& operator=(const FileObject&) = delete;
    ~FileObject() { Py_DECREF(file_); }
    PyObject* Get() const { return file_; }

private:
    PyObject* file_;
};

// A seekable file object read at offsets: seek, then read until the count is there or the file
// ends ("Stream read error").
class FileObjectSource final : public tqx::ByteSource {
public:
    explicit FileObjectSource(PyObject* file) : file_(file)
    {
        Ref end(PyObject_CallMethod(file_.Get(), "seek", "(Li)", 0LL, 2));
        const long long size = PyLong_AsLongLong(end.Get());
        if (size == -1 && PyErr_Occurred())
            throw PythonError{};
        size_ = std::uint64_t(std::max(size, 0LL));
    }

    std::optional<std::uint64_t> KnownSize() const override { return size_; }

    void ReadAt(std::uint64_t offset, void* dst, std::size_t count) override
    {
        if (offset > size_ || count > size_ - offset)
            throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
        Ref moved(PyObject_CallMethod(file_.Get(), "seek", "(L)", static_cast<long long>(offset)));
        auto* out = static_cast<char*>(dst);
        while (count > 0) {
            Ref data(PyObject_CallMethod(file_.Get(), "read", "(n)", static_cast<Py_ssize_t>(count)));
            char* bytes = nullptr;
            Py_ssize_t got = 0;
            if (PyBytes_AsStringAndSize(data.Get(), &bytes, &got) < 0)
                throw PythonError{};
            if (got <= 0 || std::size_t(got) > count)
                throw tqx::FileError(tqx::ErrorCode::StreamRead, tqx::kStreamReadError);
            std::memcpy(out, bytes, std::size_t(got));
            out += got;
            count -= std::size_t(got);
        }
    }

private:
    FileObject file_;
    std::uint64_t size_ = 0;
};

// A file object written in order; the file is Pillow's, which flushes and closes it.
class FileObjectSink final : public tqx::ByteSink {
public:
    explicit FileObjectSink(PyObject* file) : file_(file) {}

    void Write(const void* data, std::size_t size) override
    {
        Ref bytes(PyBytes_FromStringAndSize(static_cast<const char*>(data), static_cast<Py_ssize_t>(size)));
        Ref written(PyObject_CallMethod(file_.Get(), "write", "(O)", bytes.Get()));
    }
    void Commit() override {}
    [[noreturn]] void Fail() override { throw tqx::FileError(tqx::ErrorCode::CannotWrite, tqx::kStreamWriteError); }

private:
    FileObject file_;
};

// An opened texture: its picture at its own size, and a reader for the smaller ones.
struct Texture {
    explicit Texture(PyObject* file)
        : picture(std::make_unique<FileObjectSource>(file)), reader(std::make_unique<FileObjectSource>(file))
    {
    }
    tqx::TexturePicture picture; // first: it refuses a texture without pixels
    tqx::TextureReader reader;
};

// A texture being written to a file object.
struct Writer {
    Writer(PyObject* file, std::int32_t width, std::int32_t height, const tqx::TChannelBits& bits,
           std::uint32_t version, bool dither)
        : sink(file), writer(sink, width, height, bits, version, dither), width(width)
    {
    }
    FileObjectSink sink; // outlives the writer
    tqx::TextureWriter writer;
    std::int32_t width;
    std::vector<std::uint8_t> bgra; // the band being written
};

constexpr const char* kTextureCapsule = "tqx_pillow._tqx.Texture";
constexpr const char* kWriterCapsule = "tqx_pillow._tqx.Writer";

template <class T>
void DeleteCapsule(PyObject* capsule)
{
    const char* name = std::is_same_v<T, Texture> ? kTextureCapsule : kWriterCapsule;
    delete static_cast<T*>(PyCapsule_GetPointer(capsule, name));
}

template <class T>
T& FromCapsule(PyObject* capsule)
{
    const char* name = std::is_same_v<T, Texture> ? kTextureCapsule : kWriterCapsule;
    auto* object = static_cast<T*>(PyCapsule_GetPointer(capsule, name));
    if (!object)
        throw PythonError{};
    return *object;
}

// Runs `body`, turning a C++ exception into the Python one: a FileError's text in MemoryError for
// memory, ValueError for a layout that cannot be encoded, `fileErrorType` for every other fault
// (OSError for a file, ValueError for a writer's refusal of what it was asked).
template <class Body>
PyObject* Guarded(PyObject* fileErrorType, Body&& body)
{
    try {
        return body();
    } catch (const PythonError&) {
        return nullptr;
    } catch (const tqx::FileError& e) {
        PyObject* type = e.Code() == tqx::ErrorCode::NotEnoughMemory     ? PyExc_MemoryError
                         : e.Code() == tqx::ErrorCode::UnsupportedLayout ? PyExc_ValueError
                                                                          : fileErrorType;
        PyErr_SetString(type, e.what());
    } catch (const std::bad_alloc&) {
        PyErr_NoMemory();
    } catch (const std::exception& e) {
        PyErr_SetString(PyExc_RuntimeError, e.what());
    }
    return nullptr;
}

// A bytes object of `size` bytes filled by `fill(char*)`; a size the platform cannot hold is
// MemoryError.
template <class Fill>
PyObject* NewBytes(std::uint64_t size, Fill&& fill)
{
    if (size > std::uint64_t(std::numeric_limits<Py_ssize_t>::max()))
        throw std::bad_alloc();
    PyObject* bytes = PyBytes_FromStringAndSize(nullptr, static_cast<Py_ssize_t>(size));
    if (!bytes)
        throw PythonError{};
    try {
        fill(reinterpret_cast<std::uint8_t*>(PyBytes_AS_STRING(bytes)));
    } catch (...) {
        Py_DECREF(bytes);
        throw;
    }
    return bytes;
}

tqx::ByteOrder OrderOf(Texture& texture)
{
    return texture.picture.HasAlphaChannel() ? tqx::ByteOrder::Rgba : tqx::ByteOrder::Rgb;
}

// is_texture(file) -> bool: the recognition rule (TextureSignature.h) on the file's head and the
// bytes at its descriptor.
PyObject* IsTexture(PyObject*, PyObject* args)
{
    PyObject* file = nullptr;
    if (!PyArg_ParseTuple(args, "O", &file))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        FileObjectSource source(file);
        const std::uint64_t size = *source.KnownSize();
        std::uint8_t head[tqx::kHeadSize] = {};
        const auto headSize = std::size_t(std::min<std::uint64_t>(size, sizeof head));
        source.ReadAt(0, head, headSize);
        const std::optional<std::uint64_t> offset = tqx::SignatureDescriptorOffset(head, headSize);
        if (!offset || *offset > size || size - *offset < tqx::kChannelBitsSize)
            Py_RETURN_FALSE;
        std::uint8_t descriptor[tqx::kChannelBitsSize] = {};
        source.ReadAt(*offset, descriptor, sizeof descriptor);
        return PyBool_FromLong(tqx::LooksLikeTexture(head, headSize, descriptor));
    });
}

// head_matches(prefix) -> bool: the first bytes fit one of the shapes of the rule (its descriptor
// not looked at), for Pillow's quick test of a prefix.
PyObject* HeadMatches(PyObject*, PyObject* args)
{
    Py_buffer prefix;
    if (!PyArg_ParseTuple(args, "y*", &prefix))
        return nullptr;
    const bool matches = tqx::SignatureDescriptorOffset(static_cast<const std::uint8_t*>(prefix.buf),
                                                        std::size_t(prefix.len))
                             .has_value();
    PyBuffer_Release(&prefix);
    return PyBool_FromLong(matches);
}

// open(file) -> texture: opened and checked as TextureReader does; a texture without pixels refused.
PyObject* Open(PyObject*, PyObject* args)
{
    PyObject* file = nullptr;
    if (!PyArg_ParseTuple(args, "O", &file))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        auto texture = std::make_unique<Texture>(file);
        PyObject* capsule = PyCapsule_New(texture.get(), kTextureCapsule, DeleteCapsule<Texture>);
        if (capsule)
            texture.release();
        return capsule;
    });
}

// facts(texture) -> (width, height, layout, version, has_alpha): has_alpha when the layout has
// alpha bits, so the picture comes as RGBA (opaque for an all-clear texture), else RGB.
PyObject* Facts(PyObject*, PyObject* args)
{
    PyObject* capsule = nullptr;
    if (!PyArg_ParseTuple(args, "O", &capsule))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        Texture& texture = FromCapsule<Texture>(capsule);
        const std::string layout = tqx::LayoutText(texture.reader.Channels());
        return Py_BuildValue("(iis#kO)", texture.reader.Width(), texture.reader.Height(), layout.data(),
                             static_cast<Py_ssize_t>(layout.size()),
                             static_cast<unsigned long>(texture.reader.Header().Version),
                             texture.picture.HasAlphaChannel() ? Py_True : Py_False);
    });
}

// read_rows(texture, first, count) -> bytes: rows [first, first + count) at the texture's size, RGB
// or RGBA (TexturePicture::ReadRect).
PyObject* ReadRows(PyObject*, PyObject* args)
{
    PyObject* capsule = nullptr;
    int first = 0;
    int count = 0;
    if (!PyArg_ParseTuple(args, "Oii", &capsule, &first, &count))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        Texture& texture = FromCapsule<Texture>(capsule);
        const std::int32_t height = texture.picture.Height();
        if (first < 0 || count < 1 || count > height - first) {
            PyErr_Format(PyExc_ValueError, "rows %d to %d of a picture of %d rows", first, first + count, height);
            return nullptr;
        }
        const tqx::ByteOrder order = OrderOf(texture);
        const std::uint64_t rowBytes = std::uint64_t(texture.picture.Width()) * tqx::BytesPerPixel(order);
        return NewBytes(rowBytes * std::uint64_t(count), [&](std::uint8_t* dst) {
            texture.picture.ReadRect(0, first, texture.picture.Width(), count, order, dst,
                                     static_cast<std::ptrdiff_t>(rowBytes));
        });
    });
}

// read_scaled(texture, width, height) -> bytes: the box picture of that size (ReadScaledRows), RGB
// or RGBA as read_rows.
PyObject* ReadScaled(PyObject*, PyObject* args)
{
    PyObject* capsule = nullptr;
    int width = 0;
    int height = 0;
    if (!PyArg_ParseTuple(args, "Oii", &capsule, &width, &height))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        Texture& texture = FromCapsule<Texture>(capsule);
        if (width < 1 || height < 1 || width > texture.reader.Width() || height > texture.reader.Height()) {
            PyErr_Format(PyExc_ValueError, "a box picture of %d x %d of a texture of %d x %d", width, height,
                         texture.reader.Width(), texture.reader.Height());
            return nullptr;
        }
        const tqx::ByteOrder order = OrderOf(texture);
        const std::uint64_t rowBytes = std::uint64_t(width) * tqx::BytesPerPixel(order);
        return NewBytes(rowBytes * std::uint64_t(height), [&](std::uint8_t* dst) {
            tqx::ReadScaledRows(texture.reader, {width, height}, order, dst, static_cast<std::ptrdiff_t>(rowBytes));
        });
    });
}

// create(file, width, height, layout, version, dither) -> writer: the head written to the file once
// the writer has accepted the layout, the size and the version (each refusal a ValueError with the
// library's text, nothing written).
PyObject* Create(PyObject*, PyObject* args)
{
    PyObject* file = nullptr;
    int width = 0;
    int height = 0;
    const char* layout = nullptr;
    long long version = 0;
    int dither = 0;
    if (!PyArg_ParseTuple(args, "OiisLp", &file, &width, &height, &layout, &version, &dither))
        return nullptr;
    return Guarded(PyExc_ValueError, [&]() -> PyObject* {
        const tqx::TChannelBits bits = tqx::ParseLayout(layout);
        // A version beyond 32 bits is given to the writer as one it refuses in its own words.
        const auto written = version < 0 || version > std::numeric_limits<std::uint32_t>::max()
                                 ? std::numeric_limits<std::uint32_t>::max()
                                 : static_cast<std::uint32_t>(version);
        auto writer = std::make_unique<Writer>(file, width, height, bits, written, dither != 0);
        PyObject* capsule = PyCapsule_New(writer.get(), kWriterCapsule, DeleteCapsule<Writer>);
        if (capsule)
            writer.release();
        return capsule;
    });
}

// write_rows(writer, rgba, count): `count` rows of red-green-blue-alpha bytes, top row first.
PyObject* WriteRows(PyObject*, PyObject* args)
{
    PyObject* capsule = nullptr;
    Py_buffer rows;
    int count = 0;
    if (!PyArg_ParseTuple(args, "Oy*i", &capsule, &rows, &count))
        return nullptr;
    PyObject* result = Guarded(PyExc_OSError, [&]() -> PyObject* {
        Writer& writer = FromCapsule<Writer>(capsule);
        const std::size_t rowBytes = std::size_t(writer.width) * 4;
        if (count < 0 || std::size_t(rows.len) != rowBytes * std::size_t(count)) {
            PyErr_Format(PyExc_ValueError, "%zd bytes are not %d rows of %zu", rows.len, count, rowBytes);
            return nullptr;
        }
        // The writer takes blue-green-red-alpha.
        writer.bgra.resize(std::size_t(rows.len));
        const auto* rgba = static_cast<const std::uint8_t*>(rows.buf);
        for (std::size_t i = 0; i < writer.bgra.size(); i += 4) {
            writer.bgra[i] = rgba[i + 2];
            writer.bgra[i + 1] = rgba[i + 1];
            writer.bgra[i + 2] = rgba[i];
            writer.bgra[i + 3] = rgba[i + 3];
        }
        writer.writer.WriteRows(writer.bgra.data(), count, static_cast<std::ptrdiff_t>(rowBytes));
        Py_RETURN_NONE;
    });
    PyBuffer_Release(&rows);
    return result;
}

// commit(writer): every row was written (else OSError "Stream write error").
PyObject* Commit(PyObject*, PyObject* args)
{
    PyObject* capsule = nullptr;
    if (!PyArg_ParseTuple(args, "O", &capsule))
        return nullptr;
    return Guarded(PyExc_OSError, [&]() -> PyObject* {
        FromCapsule<Writer>(capsule).writer.Commit();
        Py_RETURN_NONE;
    });
}

PyMethodDef kMethods[] = {
    {"is_texture", IsTexture, METH_VARARGS, "is_texture(file): whether the file is known as a texture"},
    {"head_matches", HeadMatches, METH_VARARGS, "head_matches(prefix): whether the first bytes fit a texture's head"},
    {"open", Open, METH_VARARGS, "open(file): the texture in the file, checked"},
    {"facts", Facts, METH_VARARGS, "facts(texture): (width, height, layout, version, has_alpha)"},
    {"read_rows", ReadRows, METH_VARARGS, "read_rows(texture, first, count): rows at the texture's size"},
    {"read_scaled", ReadScaled, METH_VARARGS, "read_scaled(texture, width, height): the box picture of that size"},
    {"create", Create, METH_VARARGS, "create(file, width, height, layout, version, dither): a texture writer"},
    {"write_rows", WriteRows, METH_VARARGS, "write_rows(writer, rgba, count): rows of RGBA bytes"},
    {"commit", Commit, METH_VARARGS, "commit(writer): the texture is complete"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef kModule = {
    PyModuleDef_HEAD_INIT,
    "_tqx",
    "The TQX Viewer texture library for tqx_pillow.",
    -1,
    kMethods,
    nullptr,
    nullptr,
    nullptr,
    nullptr,
};

} // namespace

PyMODINIT_FUNC PyInit__tqx()
{
    return PyModule_Create(&kModule);
}
