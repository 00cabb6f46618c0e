// The character class table shared by the tokenizer, the writer and the
// atoms' quoting flags, chosen from QV_CTYPE.
#include "engine/char_classes.h"

#include "engine/atoms.h"
#include "engine/settings.h"
#include "platform/settings.h"
#include "engine/terminal.h"

#include <cstdlib>
#include <cstring>

namespace {

struct class_table {
    signed char c[257];
};

constexpr void set_class(class_table& t, int code, int cls) { t.c[code + 1] = static_cast<signed char>(cls); }

// Bytes 128-255 are letters, so multi-byte EUC text reads as alphanumeric.
constexpr class_table euc_table() {
    class_table t{};
    for (int code = -1; code < 128; code++) set_class(t, code, CC_OTHER);
    for (int code = 128; code < 256; code++) set_class(t, code, CC_SMALL);
    for (int code = 'a'; code <= 'z'; code++) set_class(t, code, CC_SMALL);
    for (int code = 'A'; code <= 'Z'; code++) set_class(t, code, CC_CAPITAL);
    for (int code = '0'; code <= '9'; code++) set_class(t, code, CC_DIGIT);
    for (const char* s = "#$&*+-./:<=>?@^\\`~"; *s; s++) set_class(t, *s, CC_SYMBOL);
    set_class(t, '!', CC_SOLO);
    set_class(t, '|', CC_BAR);
    set_class(t, ',', CC_COMMA);
    set_class(t, '"', CC_DQUOTE);
    set_class(t, '(', CC_LPAREN);
    set_class(t, '{', CC_LBRACE);
    set_class(t, '[', CC_LBRACKET);
    set_class(t, '%', CC_PERCENT);
    set_class(t, ')', CC_RPAREN);
    set_class(t, '}', CC_RBRACE);
    set_class(t, ']', CC_RBRACKET);
    set_class(t, ';', CC_SEMICOLON);
    set_class(t, '\'', CC_QUOTE);
    set_class(t, '_', CC_UNDERSCORE);
    return t;
}

constexpr class_table iso_8859_1_table() {
    class_table t = euc_table();
    for (int code = 128; code < 160; code++) set_class(t, code, CC_OTHER);
    for (int code = 160; code < 192; code++) set_class(t, code, CC_SYMBOL);
    for (int code = 192; code < 223; code++) set_class(t, code, CC_CAPITAL);
    for (int code = 223; code < 256; code++) set_class(t, code, CC_SMALL);
    set_class(t, 215, CC_SYMBOL);  // multiplication sign
    set_class(t, 247, CC_SYMBOL);  // division sign
    return t;
}

constexpr class_table EUC = euc_table();
constexpr class_table ISO_8859_1 = iso_8859_1_table();

}  // namespace

// Atoms may be made before start-up selects the table (tests, tools), so
// the default is in force from the beginning.
static constinit class_table active_classes = ISO_8859_1;
signed char (&char_class_table)[257] = active_classes.c;

void select_char_classes() {
    char text[SETTING_VALUE_MAX + 1];
    const char* value = setting_text("QV_CTYPE", text, sizeof text) ? text : nullptr;
    // A value from the environment is shown whole (up to 40 characters);
    // one from the settings file was cut to its buffer.
    if (const char* env = getenv("QV_CTYPE")) value = env;
    const class_table* table = &ISO_8859_1;
    if (value && (strcmp(value, "EUC") == 0 || strcmp(value, "euc") == 0)) {
        table = &EUC;
    } else if (value && strcmp(value, "ISO_8859_1") != 0 && strcmp(value, "iso_8859_1") != 0) {
        // A value of any length is shown by its first characters only.
        term_message(0, "Warning: unknown QV_CTYPE value %.40s%s, using iso_8859_1\n", value,
                     strlen(value) > 40 ? "..." : "");
    }
    active_classes = *table;
}
