// The engine's integer and text settings: the environment variable of the
// name, else the settings file (platform/settings.h), else the default.
#ifndef TOLVANE_ENGINE_SETTINGS_H
#define TOLVANE_ENGINE_SETTINGS_H

#include <cstddef>
#include <cstdint>

// An integer setting: the environment variable of that name, else the
// settings file, else the default. `int_setting` parses as the classic
// reader does; `stack_size_setting` also rejects nonsense.
int32_t int_setting(const char* name, int32_t dflt);
// The text of a setting (the environment's value, else the settings
// file's), cut to size; false when neither has it.
bool setting_text(const char* name, char* buffer, size_t size);
// A stack size in 32-bit words: values that do not parse, or that lie below
// STACK_MIN_WORDS, fall back to / are raised to a sane size (with a warning).
constexpr int32_t STACK_DEFAULT_WORDS = 4095;
constexpr int32_t STACK_MIN_WORDS = 2048;
constexpr int32_t STACK_MAX_WORDS = 1 << 24;  // 64 MiB per area
int32_t stack_size_setting(const char* name);

#endif
