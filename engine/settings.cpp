// The engine's settings over the environment and the settings file.
#include "engine/settings.h"

#include <cstdio>
#include <cstdlib>

#include "engine/terminal.h"
#include "platform/settings.h"

namespace {

inline bool is_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The classic reading: blanks, one sign, digits up to the first non-digit.
// Values beyond 32 bits saturate.
int32_t read_classic_int(const char* s, bool* had_digits) {
    while (is_space(*s)) s++;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    int64_t v = 0;
    bool digits = false;
    while (*s >= '0' && *s <= '9') {
        digits = true;
        // The test comes before the multiplication, so v stays far inside 64 bits however long the
        // number is. 99999999999 stops growing at 9999999999, the remaining digit is only skipped,
        // and the result is INT32_MAX.
        if (v <= int64_t(INT32_MAX) + 1) v = v * 10 + (*s - '0');
        s++;
    }
    if (had_digits) *had_digits = digits;
    if (negative) v = -v;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return int32_t(v);
}

}  // namespace

int32_t int_setting(const char* name, int32_t dflt) {
    const char* env = getenv(name);
    // A variable that is set wins even without digits: empty or "abc" gives 0, not the file's
    // value or dflt.
    if (env) return read_classic_int(env, nullptr);
    int32_t v;
    if (settings_int(name, &v)) return v;
    return dflt;
}

bool setting_text(const char* name, char* buffer, size_t size) {
    if (const char* env = getenv(name)) {
        snprintf(buffer, size, "%s", env);
        return true;
    }
    return settings_text(name, buffer, size);
}

int32_t stack_size_setting(const char* name) {
    char text[SETTING_VALUE_MAX + 1];
    int32_t v;
    bool valid;
    const char* env = getenv(name);
    if (env) {
        v = read_classic_int(env, &valid);
        // The copy serves only the warnings below, so cutting it short does not change v, which
        // was read from the whole string.
        snprintf(text, sizeof text, "%s", env);
    } else if (settings_text(name, text, sizeof text)) {
        valid = parse_setting_int(text, &v);
    } else {
        return STACK_DEFAULT_WORDS;
    }
    // Testing valid first keeps v from being looked at after a failed parse. Zero and negative
    // sizes get the default here, while 1 to 2047 are raised to the minimum below.
    if (!valid || v <= 0) {
        term_message(0, "Warning: %s=%s is not a usable stack size; using %d words\n", name, text,
                     int(STACK_DEFAULT_WORDS));
        return STACK_DEFAULT_WORDS;
    }
    if (v < STACK_MIN_WORDS) {
        term_message(0, "Warning: %s=%s is too small a stack size; using %d words\n", name, text,
                     int(STACK_MIN_WORDS));
        return STACK_MIN_WORDS;
    }
    // An environment value beyond 32 bits also ends here: 3000000000 was saturated to 2147483647,
    // so it gives 16777216 words.
    if (v > STACK_MAX_WORDS) {
        term_message(0, "Warning: %s=%s is too large a stack size; using %d words\n", name, text,
                     int(STACK_MAX_WORDS));
        return STACK_MAX_WORDS;
    }
    return v;
}
