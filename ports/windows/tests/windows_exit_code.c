/* windows_exit_code: runs the command line that follows its own name (the
   program and its arguments, as Wine made the line), waits for it, and
   prints its exit code as Windows has it, "exit code N", before it exits
   with the same code. Under Wine the process's Unix status is no exit code
   to trust: once a process's last thread has ended, Wine's server kills
   what is left of its Unix process half a second later, and on a loaded
   machine that can be before its exit() has run. */

#include <stdio.h>
#include <windows.h>

int main(void)
{
    WCHAR* line = GetCommandLineW();
    STARTUPINFOW startup;
    PROCESS_INFORMATION process;
    DWORD code = 0;
    BOOL quoted = FALSE;

    /* Past this program's own name, quoted or not, and the spaces after it. */
    while (*line != L'\0' && (quoted || (*line != L' ' && *line != L'\t'))) {
        if (*line == L'"') {
            quoted = !quoted;
        }
        ++line;
    }
    while (*line == L' ' || *line == L'\t') {
        ++line;
    }
    ZeroMemory(&startup, sizeof startup);
    startup.cb = sizeof startup;
    if (*line == L'\0' ||
        !CreateProcessW(NULL, line, NULL, NULL, TRUE, 0, NULL, NULL, &startup, &process)) {
        fprintf(stderr, "windows_exit_code: cannot start the program (error %lu)\n",
                (unsigned long)GetLastError());
        return 127;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    GetExitCodeProcess(process.hProcess, &code);
    printf("exit code %lu\n", (unsigned long)code);
    fflush(stdout);
    return (int)code;
}
