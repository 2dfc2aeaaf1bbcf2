/*
 * Reads and changes the RandR state of one X screen with blocking xcb requests over a single
 * private connection. Each public call locks m_mutex and then goes through connectOnce(), which
 * makes the connection the first time and records the root window and pixel and millimetre sizes
 * that the later requests rely on. screen() collects many replies into one local snapshot and
 * hands it over only when it is complete. The configTimestamp in that snapshot is the kind of
 * value setCrtcConfig() expects, so reading comes before changing.
 */
#include "nativexcbrandr.h"

#include <QtDebug>

#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/randr.h>
#include <xcb/xcb.h>

// Rotations and statuses cross this class as plain numbers without a translation table: screen()
// stores info->rotation as it comes, and setCrtcConfig() sends crtc.rotation and returns
// reply->status. The build stops here if the two sets of values differ.
static_assert(int(NativeRandr::Rotate0) == int(XCB_RANDR_ROTATION_ROTATE_0));
static_assert(int(NativeRandr::Rotate90) == int(XCB_RANDR_ROTATION_ROTATE_90));
static_assert(int(NativeRandr::Rotate180) == int(XCB_RANDR_ROTATION_ROTATE_180));
static_assert(int(NativeRandr::Rotate270) == int(XCB_RANDR_ROTATION_ROTATE_270));
static_assert(int(NativeRandr::ReflectX) == int(XCB_RANDR_ROTATION_REFLECT_X));
static_assert(int(NativeRandr::ReflectY) == int(XCB_RANDR_ROTATION_REFLECT_Y));
// The protocol's two invalid-time statuses have values between these and reach the caller as plain
// ints too.
static_assert(int(NativeRandr::Success) == int(XCB_RANDR_SET_CONFIG_SUCCESS));
static_assert(int(NativeRandr::Failed) == int(XCB_RANDR_SET_CONFIG_FAILED));

namespace {

// Replies are malloc'ed by xcb and freed by the caller.
struct FreeReply
{
    void operator()(void *p) const { std::free(p); }
};
// Holds null when a request failed, so a reply is tested before it is read.
template <typename T>
using Reply = std::unique_ptr<T, FreeReply>;

// Rounds to the nearest integer by adding half the denominator, with a 64-bit product so that
// large values don't wrap. A screen set up as 1920 pixels and 508 mm wide that is now 1280 wide
// gives (1280 * 508 + 960) / 1920 = 339 mm. A zero denominator gives 0.
quint32 scaled(quint32 value, quint32 numerator, quint32 denominator)
{
    return denominator ? quint32((quint64(value) * numerator + denominator / 2) / denominator) : 0;
}

} // namespace

NativeXcbRandr::NativeXcbRandr(QByteArray display) : m_display(std::move(display)) {}

NativeXcbRandr::~NativeXcbRandr()
{
    // Null when no connection was ever tried. A connection in error is kept in m_connection as
    // well, and xcb wants that one disconnected too.
    if (m_connection)
        xcb_disconnect(m_connection);
}

bool NativeXcbRandr::connectOnce()
{
    if (m_tried)
        return m_available;
    // Set before the first early return, so a failed attempt counts: it isn't repeated, and later
    // calls get the false still in m_available.
    m_tried = true;
    if (m_display.isEmpty() && qEnvironmentVariableIsEmpty("DISPLAY"))
        return false;
    int screenNumber = 0;
    // A null name makes xcb read DISPLAY. screenNumber receives the screen part of the name, 1 for
    // ":0.1".
    m_connection =
        xcb_connect(m_display.isEmpty() ? nullptr : m_display.constData(), &screenNumber);
    // xcb_connect reports failure through the connection object and doesn't return null, so the
    // object has to be asked.
    if (xcb_connection_has_error(m_connection))
        return false;
    // This reply belongs to xcb's own cache and must not be freed, hence the raw pointer instead
    // of Reply.
    const xcb_query_extension_reply_t *extension =
        xcb_get_extension_data(m_connection, &xcb_randr_id);
    if (!extension || !extension->present)
        return false;
    // 1.3 is the version that brought the request for the current screen resources, which screen()
    // uses.
    const Reply<xcb_randr_query_version_reply_t> version(xcb_randr_query_version_reply(
        m_connection, xcb_randr_query_version(m_connection, 1, 3), nullptr));
    if (!version || version->major_version < 1 ||
        (version->major_version == 1 && version->minor_version < 3))
        return false;
    // The roots are a packed list that can only be walked. rem counts those left, so it is 0 when
    // the server has fewer screens than screenNumber asks for.
    xcb_screen_iterator_t it = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && it.rem; ++i)
        xcb_screen_next(&it);
    if (!it.rem)
        return false;
    m_root = it.data->root;
    m_setupWidth = it.data->width_in_pixels;
    m_setupHeight = it.data->height_in_pixels;
    m_setupMmWidth = it.data->width_in_millimeters;
    m_setupMmHeight = it.data->height_in_millimeters;
    // Set last, so m_root and the setup sizes are valid whenever m_available is true.
    m_available = true;
    return true;
}

bool NativeXcbRandr::available()
{
    std::lock_guard lock(m_mutex);
    return connectOnce();
}

bool NativeXcbRandr::screen(Screen *screen)
{
    std::lock_guard lock(m_mutex);
    if (!connectOnce() || !screen)
        return false;
    xcb_connection_t *c = m_connection;
    const Reply<xcb_get_geometry_reply_t> geometry(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, m_root), nullptr));
    const Reply<xcb_randr_get_screen_size_range_reply_t> range(
        xcb_randr_get_screen_size_range_reply(c, xcb_randr_get_screen_size_range(c, m_root),
                                              nullptr));
    // The "current" request returns what the server already knows and doesn't make it probe the
    // outputs again, which can be slow.
    const Reply<xcb_randr_get_screen_resources_current_reply_t> resources(
        xcb_randr_get_screen_resources_current_reply(
            c, xcb_randr_get_screen_resources_current(c, m_root), nullptr));
    if (!geometry || !range || !resources)
        return false;

    // Filled locally, because a failure in the loops below must leave the caller's Screen
    // untouched.
    Screen s;
    s.width = geometry->width;
    s.height = geometry->height;
    // The geometry reply has pixels only, so the physical size is derived from the setup's ratio.
    s.mmWidth = scaled(s.width, m_setupMmWidth, m_setupWidth);
    s.mmHeight = scaled(s.height, m_setupMmHeight, m_setupHeight);
    s.minWidth = range->min_width;
    s.minHeight = range->min_height;
    s.maxWidth = range->max_width;
    s.maxHeight = range->max_height;
    s.configTimestamp = resources->config_timestamp;

    // This array, like those of the outputs and CRTCs below, lies inside the resources reply and
    // lives only as long as it.
    const xcb_randr_mode_info_t *modes =
        xcb_randr_get_screen_resources_current_modes(resources.get());
    const int modeCount = xcb_randr_get_screen_resources_current_modes_length(resources.get());
    for (int i = 0; i < modeCount; ++i)
        s.modes.append({modes[i].id, modes[i].width, modes[i].height});

    const xcb_randr_output_t *outputs =
        xcb_randr_get_screen_resources_current_outputs(resources.get());
    const int outputCount = xcb_randr_get_screen_resources_current_outputs_length(resources.get());
    for (int i = 0; i < outputCount; ++i) {
        const Reply<xcb_randr_get_output_info_reply_t> info(xcb_randr_get_output_info_reply(
            c, xcb_randr_get_output_info(c, outputs[i], resources->config_timestamp), nullptr));
        // One unreadable output fails the whole call, so the caller never gets a list with gaps.
        // The CRTC loop does the same.
        if (!info)
            return false;
        Output o;
        o.id = outputs[i];
        // The name in the reply has no terminating zero, so its length must be passed.
        o.name = QString::fromUtf8(
            reinterpret_cast<const char *>(xcb_randr_get_output_info_name(info.get())),
            xcb_randr_get_output_info_name_length(info.get()));
        o.connected = info->connection == XCB_RANDR_CONNECTION_CONNECTED;
        // 0 when no CRTC drives the output.
        o.crtc = info->crtc;
        s.outputs.append(o);
    }

    const xcb_randr_crtc_t *crtcs = xcb_randr_get_screen_resources_current_crtcs(resources.get());
    const int crtcCount = xcb_randr_get_screen_resources_current_crtcs_length(resources.get());
    for (int i = 0; i < crtcCount; ++i) {
        const Reply<xcb_randr_get_crtc_info_reply_t> info(xcb_randr_get_crtc_info_reply(
            c, xcb_randr_get_crtc_info(c, crtcs[i], resources->config_timestamp), nullptr));
        if (!info)
            return false;
        Crtc k;
        k.id = crtcs[i];
        k.x = info->x;
        k.y = info->y;
        k.width = info->width;
        k.height = info->height;
        k.mode = info->mode;
        // The rotation in use, while rotations below is the mask of those the CRTC supports.
        k.rotation = info->rotation;
        k.rotations = info->rotations;
        const xcb_randr_output_t *on = xcb_randr_get_crtc_info_outputs(info.get());
        const int onCount = xcb_randr_get_crtc_info_outputs_length(info.get());
        for (int j = 0; j < onCount; ++j)
            k.outputs.append(on[j]);
        s.crtcs.append(k);
    }
    *screen = s;
    return true;
}

int NativeXcbRandr::setCrtcConfig(const Crtc &crtc, quint32 configTimestamp)
{
    std::lock_guard lock(m_mutex);
    if (!connectOnce())
        return NoReply;
    // xcb needs one contiguous array of its own id type. No outputs together with mode 0 turns the
    // CRTC off.
    std::vector<xcb_randr_output_t> outputs(crtc.outputs.cbegin(), crtc.outputs.cend());
    // The server compares configTimestamp with its own and refuses the change with a status if the
    // configuration has moved on since.
    const Reply<xcb_randr_set_crtc_config_reply_t> reply(xcb_randr_set_crtc_config_reply(
        m_connection,
        xcb_randr_set_crtc_config(m_connection, crtc.id, XCB_CURRENT_TIME, configTimestamp,
                                  qint16(crtc.x), qint16(crtc.y), crtc.mode, crtc.rotation,
                                  quint32(outputs.size()), outputs.data()),
        nullptr));
    return reply ? int(reply->status) : int(NoReply);
}

bool NativeXcbRandr::setScreenSize(quint32 width, quint32 height, quint32 mmWidth, quint32 mmHeight)
{
    std::lock_guard lock(m_mutex);
    if (!connectOnce())
        return false;
    // This request has no reply of its own. The checked form with xcb_request_check waits for the
    // server's verdict: null for success, else an error that the caller must free.
    xcb_generic_error_t *error = xcb_request_check(
        m_connection, xcb_randr_set_screen_size_checked(m_connection, m_root, quint16(width),
                                                        quint16(height), mmWidth, mmHeight));
    const bool ok = !error;
    std::free(error);
    return ok;
}
