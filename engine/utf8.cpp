// Decoding of UTF-8 sequences and the code points that show as nothing
// visible.
#include "engine/utf8.h"

#include "engine/char_classes.h"

namespace {

bool is_continuation(unsigned char c) { return (c & 0xc0) == 0x80; }

struct code_range {
    uint32_t first, last;
};

// Written as escapes: they are invisible, break lines or look like a blank.
constexpr code_range invisible[] = {
    {0x80, 0xa0},       // C1 controls, no-break space
    {0xad, 0xad},       // soft hyphen
    {0x2000, 0x200f},   // spaces, zero-width and direction marks
    {0x2028, 0x202f},   // line and paragraph separators, embeddings
    {0x205f, 0x206f},   // mathematical space, invisible operators
    {0x3000, 0x3000},   // ideographic space
    {0xe000, 0xf8ff},   // private use
    {0xfdd0, 0xfdef},   // noncharacters
    {0xfeff, 0xfeff},   // byte order mark
    {0xfff9, 0xfffb},   // interlinear annotation
    {0xf0000, 0x10ffff},  // private-use planes
};

}  // namespace

bool text_is_utf8() { return char_class(0x80) == CC_OTHER; }

int utf8_sequence(const unsigned char* text, size_t n, uint32_t* code) {
    unsigned char c = text[0];
    int need;
    uint32_t value, least;
    if (c >= 0xc2 && c < 0xe0) {
        need = 2, value = c & 0x1f, least = 0x80;
    } else if (c >= 0xe0 && c < 0xf0) {
        need = 3, value = c & 0x0f, least = 0x800;
    } else if (c >= 0xf0 && c <= 0xf4) {
        need = 4, value = c & 0x07, least = 0x10000;
    } else {
        return 0;
    }
    if (size_t(need) > n) return 0;
    for (int i = 1; i < need; i++) {
        if (!is_continuation(text[i])) return 0;
        value = (value << 6) | (text[i] & 0x3f);
    }
    if (value < least || value > 0x10ffff || (value >= 0xd800 && value <= 0xdfff)) return 0;
    *code = value;
    return need;
}

bool utf8_printable(uint32_t code) {
    if ((code & 0xfffe) == 0xfffe) return false;  // the last two of every plane
    for (const code_range& r : invisible)
        if (code >= r.first && code <= r.last) return false;
    return true;
}
