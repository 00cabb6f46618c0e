// Character widths through the locale's wcwidth, under a locale object of
// its own (uselocale), so that the process's locale stays "C" for the
// engine and the streams.
#include "frontend/editor/char_width.h"

#include <langinfo.h>
#include <locale.h>
#include <strings.h>

#include <cstdlib>
#include <cwchar>

namespace {

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

// The environment's locale when it is a UTF-8 one, else C.UTF-8; none
// when neither can be made (widths are then 1).
locale_t width_locale() {
    static bool made = false;
    static locale_t loc = locale_t(0);
    if (made) return loc;
    made = true;
    loc = newlocale(LC_CTYPE_MASK, "", locale_t(0));
    if (loc && strcasecmp(nl_langinfo_l(CODESET, loc), "UTF-8") != 0) {
        freelocale(loc);
        loc = locale_t(0);
    }
    if (!loc) loc = newlocale(LC_CTYPE_MASK, "C.UTF-8", locale_t(0));
    return loc;
}

}  // namespace

bool locale_is_utf8() {
    static const char* const names[] = {"LC_ALL", "LC_CTYPE", "LANG"};
    for (const char* name : names) {
        const char* v = getenv(name);
        if (!v || !*v) continue;
        for (const char* p = v; *p; p++)
            if (strncasecmp(p, "utf-8", 5) == 0 || strncasecmp(p, "utf8", 4) == 0) return true;
        return false;
    }
    return false;
}

int utf8_char_bytes(const char* text, int n) {
    unsigned char c = static_cast<unsigned char>(text[0]);
    int need = c >= 0xc2 && c < 0xe0 ? 2 : c >= 0xe0 && c < 0xf0 ? 3 : c >= 0xf0 && c <= 0xf4 ? 4 : 1;
    if (need > n) return 1;
    for (int i = 1; i < need; i++)
        if (!is_continuation(static_cast<unsigned char>(text[i]))) return 1;
    return need;
}

int utf8_char_columns(const char* text, int bytes) {
    const unsigned char* b = reinterpret_cast<const unsigned char*>(text);
    if (bytes == 1) return 1;
    static const unsigned char lead_bits[] = {0, 0, 0x1f, 0x0f, 0x07};
    wchar_t code = wchar_t(b[0] & lead_bits[bytes]);
    for (int i = 1; i < bytes; i++) code = wchar_t((code << 6) | (b[i] & 0x3f));
    // An overlong form of an ASCII character shows as one replacement.
    if (code < 0x80) return 1;
    locale_t loc = width_locale();
    if (!loc) return 1;
    locale_t old = uselocale(loc);
    int w = wcwidth(code);
    uselocale(old);
    return w < 0 ? 1 : w;
}
