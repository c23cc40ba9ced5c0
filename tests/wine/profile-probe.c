/* A Windows console program that runs a script of profile calls and prints what
 * they return, so that tests can hold our profile file code against the
 * profile functions of Windows (as Wine implements them).
 *
 *   profile-probe.exe SCRIPT
 *
 * SCRIPT is UTF-8 text, one command a line, fields separated by tabs; in a
 * field "\t", "\n", "\r" and "\\" stand for a tab, LF, CR and a backslash:
 *
 *   file PATH              the profile file the next commands use (a full path)
 *   get SECTION KEY DEF    GetPrivateProfileStringW; prints "get " and the text
 *   int SECTION KEY DEF    GetPrivateProfileIntW; prints "int " and the number
 *   set SECTION KEY VALUE  WritePrivateProfileStringW; prints "set 1" or
 *                          "set 0 " and the error code
 *   flush                  writes out what the profile functions still hold
 *
 * Output is UTF-8, one line per command, escaped like the script. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#define MAX_FIELDS 5
#define VALUE_CHARS 65536

static HANDLE out;

static void put(const char *bytes, size_t size) {
    DWORD written;
    while (size > 0) {
        if (!WriteFile(out, bytes, (DWORD)size, &written, NULL) || written == 0)
            exit(3);
        bytes += written;
        size -= written;
    }
}

static void put_text(const char *text) {
    put(text, strlen(text));
}

/* Prints a wide string as escaped UTF-8. */
static void put_wide(const WCHAR *text, int length) {
    int size = WideCharToMultiByte(CP_UTF8, 0, text, length, NULL, 0, NULL, NULL);
    char *bytes = malloc((size_t)size + 1);
    int i;
    if (!bytes)
        exit(3);
    WideCharToMultiByte(CP_UTF8, 0, text, length, bytes, size, NULL, NULL);
    for (i = 0; i < size; i++) {
        switch (bytes[i]) {
        case '\t':
            put_text("\\t");
            break;
        case '\n':
            put_text("\\n");
            break;
        case '\r':
            put_text("\\r");
            break;
        case '\\':
            put_text("\\\\");
            break;
        default:
            put(bytes + i, 1);
        }
    }
    free(bytes);
}

/* Undoes the escapes in place and gives the field as a new wide string. */
static WCHAR *wide_field(char *field) {
    char *from = field, *to = field;
    WCHAR *wide;
    int size;
    while (*from) {
        if (*from == '\\' && from[1]) {
            ++from;
            *to++ = *from == 't' ? '\t' : *from == 'n' ? '\n' : *from == 'r' ? '\r' : *from;
            ++from;
        } else {
            *to++ = *from++;
        }
    }
    *to = 0;
    size = MultiByteToWideChar(CP_UTF8, 0, field, -1, NULL, 0);
    wide = malloc(sizeof(WCHAR) * (size_t)size);
    if (!wide)
        exit(3);
    MultiByteToWideChar(CP_UTF8, 0, field, -1, wide, size);
    return wide;
}

int main(int argc, char **argv) {
    static char line[4 * VALUE_CHARS];
    static WCHAR value[VALUE_CHARS];
    WCHAR *file = NULL;
    FILE *script;

    out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (argc != 2 || !(script = fopen(argv[1], "rb"))) {
        fprintf(stderr, "usage: profile-probe SCRIPT\n");
        return 2;
    }
    while (fgets(line, sizeof line, script)) {
        char *fields[MAX_FIELDS];
        WCHAR *args[MAX_FIELDS] = {0};
        int count = 0, i;
        char *cursor = line;
        line[strcspn(line, "\r\n")] = 0;
        while (count < MAX_FIELDS) {
            fields[count++] = cursor;
            cursor = strchr(cursor, '\t');
            if (!cursor)
                break;
            *cursor++ = 0;
        }
        for (i = 1; i < count; i++)
            args[i] = wide_field(fields[i]);

        if (!strcmp(fields[0], "file") && count == 2) {
            free(file);
            file = args[1];
            args[1] = NULL;
        } else if (!strcmp(fields[0], "get") && count == 4) {
            DWORD length =
                GetPrivateProfileStringW(args[1], args[2], args[3], value, VALUE_CHARS, file);
            put_text("get ");
            put_wide(value, (int)length);
            put_text("\n");
        } else if (!strcmp(fields[0], "int") && count == 4) {
            char number[32];
            UINT read = GetPrivateProfileIntW(args[1], args[2], _wtoi(args[3]), file);
            snprintf(number, sizeof number, "int %d\n", (int)read);
            put_text(number);
        } else if (!strcmp(fields[0], "set") && count == 4) {
            char result[32];
            if (WritePrivateProfileStringW(args[1], args[2], args[3], file))
                snprintf(result, sizeof result, "set 1\n");
            else
                snprintf(result, sizeof result, "set 0 %lu\n", (unsigned long)GetLastError());
            put_text(result);
        } else if (!strcmp(fields[0], "flush") && count == 1) {
            WritePrivateProfileStringW(NULL, NULL, NULL, file);
            put_text("flush\n");
        } else {
            fprintf(stderr, "profile-probe: bad command: %s\n", fields[0]);
            return 2;
        }
        for (i = 1; i < count; i++)
            free(args[i]);
    }
    fclose(script);
    free(file);
    return 0;
}
