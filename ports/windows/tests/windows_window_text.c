/* windows_window_text: prints the text of the program's window as the window
   itself holds it (GetWindowTextW), in UTF-8, so that no code page comes
   between the window and the test. Runs under Wine beside square.exe, in the
   same prefix; exits with status 1 when there is no SDL window. */

#include <windows.h>

int main(void)
{
    HWND window;
    WCHAR text[256];
    char utf8[1024];
    DWORD written = 0;
    int length;

    /* The program's is the one top-level window of SDL's class. */
    window = FindWindowExW(NULL, NULL, L"SDL_app", NULL);
    if (window == NULL) {
        return 1;
    }
    length = GetWindowTextW(window, text, (int)(sizeof text / sizeof text[0]));
    length = WideCharToMultiByte(CP_UTF8, 0, text, length, utf8, (int)sizeof utf8, NULL, NULL);
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), utf8, (DWORD)length, &written, NULL);
    return 0;
}
