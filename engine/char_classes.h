// The character class table shared by the tokenizer, the writer and the
// atoms' quoting flags, chosen from QV_CTYPE.
#ifndef TOLVANE_ENGINE_CHAR_CLASSES_H
#define TOLVANE_ENGINE_CHAR_CLASSES_H

// Character classes, indexed by code -1 .. 255.
enum char_class : signed char {
    CC_OTHER = 0, CC_SMALL = 1, CC_CAPITAL = 2, CC_DIGIT = 3, CC_SYMBOL = 4,
    CC_SOLO = 5, CC_BAR = 6, CC_COMMA = 7, CC_DQUOTE = 8, CC_LPAREN = 9,
    CC_LBRACE = 10, CC_LBRACKET = 11, CC_PERCENT = 12, CC_RPAREN = 13,
    CC_RBRACE = 14, CC_RBRACKET = 15, CC_SEMICOLON = 16, CC_QUOTE = 17,
    CC_UNDERSCORE = 18
};
// A reference, so that the default table is in force before any selection.
extern signed char (&char_class_table)[257];
inline int char_class(int c) { return char_class_table[c + 1]; }
void select_char_classes();

#endif
