// A small Windows program for the tests that run the real Wine, built with mingw-w64:
//   winemenutool --link <link file> <target> [<working folder> [<arguments> [<description>]]]
// makes a shell link as a game's installer makes its start-menu entry (IShellLinkW saved
// through IPersistFile; Wine's shell32 then has its menu builder write the desktop entry). The
// link file's path may hold %VARIABLES% (%APPDATA%: the user's start menu);
//   winemenutool [anything else]
// shows a window named after its own file and runs until it is closed or ended: a game.
#include <windows.h>

#include <objbase.h>
#include <shlobj.h>
#include <shobjidl.h>

#include <cwchar>

namespace {

int makeLink(int argc, wchar_t **argv)
{
    if (argc < 4)
        return 2;
    if (FAILED(CoInitialize(nullptr)))
        return 3;
    IShellLinkW *link = nullptr;
    if (FAILED(CoCreateInstance(CLSID_ShellLink, nullptr, CLSCTX_INPROC_SERVER, IID_IShellLinkW,
                                reinterpret_cast<void **>(&link))))
        return 4;
    link->SetPath(argv[3]);
    if (argc > 4)
        link->SetWorkingDirectory(argv[4]);
    if (argc > 5)
        link->SetArguments(argv[5]);
    if (argc > 6)
        link->SetDescription(argv[6]);
    IPersistFile *file = nullptr;
    if (FAILED(link->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))))
        return 5;
    wchar_t path[MAX_PATH];
    if (!ExpandEnvironmentStringsW(argv[2], path, MAX_PATH))
        return 8;
    // The link's folder first, as an installer makes its start-menu folder.
    wchar_t folder[MAX_PATH];
    lstrcpynW(folder, path, MAX_PATH);
    if (wchar_t *slash = wcsrchr(folder, L'\\')) {
        *slash = 0;
        SHCreateDirectoryExW(nullptr, folder, nullptr);
    }
    const HRESULT saved = file->Save(path, TRUE);
    file->Release();
    link->Release();
    CoUninitialize();
    return FAILED(saved) ? 6 : 0;
}

LRESULT CALLBACK windowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProcW(window, message, wParam, lParam);
}

int showWindow(HINSTANCE instance)
{
    wchar_t title[MAX_PATH];
    GetModuleFileNameW(nullptr, title, MAX_PATH);
    const wchar_t *name = wcsrchr(title, L'\\');
    WNDCLASSW windowClass{};
    windowClass.lpfnWndProc = windowProc;
    windowClass.hInstance = instance;
    windowClass.lpszClassName = L"PrismlaneTestGame";
    RegisterClassW(&windowClass);
    HWND window = CreateWindowW(L"PrismlaneTestGame", name ? name + 1 : title,
                                WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 320, 240, nullptr, nullptr,
                                instance, nullptr);
    if (!window)
        return 7;
    ShowWindow(window, SW_SHOW);
    SetForegroundWindow(window);
    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return 0;
}

} // namespace

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int)
{
    int argc = 0;
    wchar_t **argv = CommandLineToArgvW(GetCommandLineW(), &argc);
    if (argv && argc > 1 && wcscmp(argv[1], L"--link") == 0)
        return makeLink(argc, argv);
    return showWindow(instance);
}
