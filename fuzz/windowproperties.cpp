// The window properties that other X clients set, read as the automatic colour modes read a
// window: its title (_NET_WM_NAME, else WM_NAME), its class (WM_CLASS) and its process id
// (_NET_WM_PID). The input is the window's properties; the harness answers GetProperty in the
// X server's place, as the server would (a type that does not match the one asked for gives
// no value, a value longer than asked for is cut at the length asked).
//
// Input: up to four properties, in the order _NET_WM_NAME, WM_NAME, WM_CLASS, _NET_WM_PID, each
// a head byte (bits 0-1: none, format 8, 16 or 32; bits 2-3: type UTF8_STRING, STRING,
// CARDINAL or another one), a length (2 bytes, little-endian), then that many value bytes.
#include "fuzzing.h"

#include <native/nativedesktop.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <map>

#include <xcb/xcb.h>

namespace {

constexpr quint32 kWindow = 0x2a00007;

struct Property
{
    quint32 type = XCB_ATOM_NONE;
    quint8 format = 0;
    QByteArray value;
};

class FedDesktop : public NativeDesktop
{
public:
    FedDesktop() : NativeDesktop(WithoutServer{}) {}

    static constexpr quint32 kNetWmName = kOwnAtoms + WmName;
    static constexpr quint32 kNetWmPid = kOwnAtoms + WmPid;
    static constexpr quint32 kUtf8String = kOwnAtoms + Utf8String;

    std::map<quint32, Property> properties;

protected:
    xcb_get_property_reply_t *propertyReply(quint32 window, quint32 atom, quint32 type,
                                            quint32 longLength) const override
    {
        if (window != kWindow)
            return nullptr; // BadWindow
        const auto it = properties.find(atom);
        const Property none;
        const Property &p = it == properties.end() ? none : it->second;
        QByteArray value;
        quint32 after = 0;
        if (p.type != XCB_ATOM_NONE) {
            if (type == XCB_ATOM_ANY || type == p.type) {
                value = p.value.left(qsizetype(longLength) * 4);
                after = quint32(p.value.size() - value.size());
            } else {
                after = quint32(p.value.size());
            }
        }
        auto *reply = static_cast<xcb_get_property_reply_t *>(
            std::calloc(1, sizeof(xcb_get_property_reply_t) + size_t(value.size()) + 4));
        reply->response_type = XCB_GET_PROPERTY;
        reply->format = p.type == XCB_ATOM_NONE ? 0 : p.format;
        reply->type = p.type;
        reply->bytes_after = after;
        reply->value_len = reply->format ? quint32(value.size()) / (reply->format / 8) : 0;
        reply->length = (quint32(value.size()) + 3) / 4;
        std::memcpy(reply + 1, value.constData(), size_t(value.size()));
        return reply;
    }
};

FedDesktop *g_desktop = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    Fuzzing::quietLogs();
    g_desktop = new FedDesktop;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const quint32 atoms[] = {FedDesktop::kNetWmName, XCB_ATOM_WM_NAME, XCB_ATOM_WM_CLASS,
                             FedDesktop::kNetWmPid};
    const quint32 types[] = {FedDesktop::kUtf8String, XCB_ATOM_STRING, XCB_ATOM_CARDINAL, 0x1234};
    g_desktop->properties.clear();
    size_t at = 0;
    for (quint32 atom : atoms) {
        if (at + 3 > size)
            break;
        const quint8 head = data[at];
        size_t length = std::min<size_t>(data[at + 1] | (data[at + 2] << 8), size - at - 3);
        at += 3;
        if (head & 3) {
            Property p;
            p.format = quint8(8 << ((head & 3) - 1));
            p.type = types[(head >> 2) & 3];
            length -= length % (p.format / 8); // the server keeps whole items
            p.value = QByteArray(reinterpret_cast<const char *>(data + at), qsizetype(length));
            g_desktop->properties[atom] = p;
        }
        at += length;
    }

    const QString title = g_desktop->windowTitle(kWindow);
    const QString windowClass = g_desktop->windowClass(kWindow);
    const qint64 pid = g_desktop->windowProcessId(kWindow);

    const auto property = [](quint32 atom) {
        const auto it = g_desktop->properties.find(atom);
        return it == g_desktop->properties.end() ? Property() : it->second;
    };
    const auto has = [](const Property &p, quint32 type, quint8 format) {
        return p.type == type && p.format == format;
    };
    // A title as UTF-8 text of its own type wins; either comes as the server gave it, up to
    // the 4,096 bytes asked for.
    const Property netName = property(atoms[0]);
    const Property name = property(atoms[1]);
    if (has(netName, types[0], 8)) {
        if (title != QString::fromUtf8(netName.value.left(4096)))
            std::abort();
    } else if (name.type != XCB_ATOM_NONE && name.format == 8) {
        const QByteArray text = name.value.left(4096);
        const QString expected =
            name.type == types[0] ? QString::fromUtf8(text) : QString::fromLatin1(text);
        if (title != expected)
            std::abort();
    } else if (!title.isEmpty()) {
        std::abort();
    }
    // The class part of WM_CLASS: after the instance name's zero, up to its own.
    const Property wmClass = property(atoms[2]);
    if (windowClass.contains(QChar(0)) || (wmClass.format != 8 && !windowClass.isEmpty()) ||
        windowClass.size() > wmClass.value.size())
        std::abort();
    // Only a CARDINAL of format 32 names a process.
    const Property wmPid = property(atoms[3]);
    quint32 claimed = 0;
    if (has(wmPid, XCB_ATOM_CARDINAL, 32) && wmPid.value.size() >= 4)
        std::memcpy(&claimed, wmPid.value.constData(), 4);
    if (pid != qint64(claimed))
        std::abort();
    // A window that is not there has nothing.
    if (!g_desktop->windowTitle(kWindow + 1).isEmpty() ||
        !g_desktop->windowClass(kWindow + 1).isEmpty() || g_desktop->windowProcessId(kWindow + 1))
        std::abort();
    return 0;
}
