// A stand-in for a game, started by the tests under the names games run under (a copy named
// after a Wine loader, say): it ignores its arguments, writes one line to its standard output
// once it is ready (its window's id, in decimal, or 0) and waits until it is ended.
//
// Asked by its environment (TestGame::Start::environment) it also does what such a program does
// that the system shows:
//   PRISMLANE_TESTGAME_SHIFT=1   moves its arguments over its own name, as Wine does once it
//                                runs the Windows program, so the kernel's command line starts
//                                with that program and ends in zeros;
//   PRISMLANE_TESTGAME_WINDOW=1  opens a window on DISPLAY; PRISMLANE_TESTGAME_WM_PID sets the
//                                window's _NET_WM_PID (else its own process id);
//                                PRISMLANE_TESTGAME_PARENT=<window> opens it inside that
//                                window and gives it the input focus, as Wine does for a
//                                program's window in its virtual desktop;
//   PRISMLANE_TESTGAME_MAP=<file> maps the file into its memory, as Wine maps the Windows
//                                program it runs (the kernel lists it in /proc/<pid>/maps).
//
// No Qt: the copy must run wherever the tests put it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <xcb/xcb.h>

namespace {

void shiftArguments(int argc, char **argv)
{
    if (argc < 2)
        return;
    char *end = argv[argc - 1] + std::strlen(argv[argc - 1]) + 1;
    const size_t offset = size_t(argv[1] - argv[0]);
    std::memmove(argv[0], argv[1], size_t(end - argv[1]));
    std::memset(end - offset, 0, offset);
}

xcb_atom_t atom(xcb_connection_t *c, const char *name)
{
    xcb_intern_atom_reply_t *reply =
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(std::strlen(name)), name), nullptr);
    const xcb_atom_t a = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
    std::free(reply);
    return a;
}

// The connection stays open while the program runs: the window is the program's until then.
// 0 when there is no X server.
xcb_window_t openWindow()
{
    xcb_connection_t *c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c))
        return 0;
    const xcb_screen_t *screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const char *parentText = std::getenv("PRISMLANE_TESTGAME_PARENT");
    const xcb_window_t parent =
        parentText ? xcb_window_t(std::strtoul(parentText, nullptr, 10)) : screen->root;
    const xcb_window_t w = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, w, parent, 0, 0, 64, 48, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
    const char *wmPid = std::getenv("PRISMLANE_TESTGAME_WM_PID");
    const uint32_t pid = wmPid ? uint32_t(std::strtoul(wmPid, nullptr, 10)) : uint32_t(getpid());
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, atom(c, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32,
                        1, &pid);
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 4,
                        "Game");
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING, 8, 10,
                        "game\0Game\0");
    xcb_map_window(c, w);
    if (parentText)
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, w, XCB_CURRENT_TIME);
    // Created on the server before anyone hears of it.
    std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return w;
}

} // namespace

int main(int argc, char **argv)
{
    xcb_window_t window = 0;
    if (std::getenv("PRISMLANE_TESTGAME_WINDOW") && !(window = openWindow()))
        return 2;
    if (const char *file = std::getenv("PRISMLANE_TESTGAME_MAP")) {
        const int fd = open(file, O_RDONLY | O_CLOEXEC);
        if (fd < 0 || mmap(nullptr, 1, PROT_READ, MAP_PRIVATE, fd, 0) == MAP_FAILED)
            return 3;
        close(fd);
    }
    if (std::getenv("PRISMLANE_TESTGAME_SHIFT"))
        shiftArguments(argc, argv);
    std::printf("%u\n", unsigned(window));
    std::fflush(stdout);
    for (;;)
        pause();
}
