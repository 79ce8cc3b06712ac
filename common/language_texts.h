// The language texts of a program: 1,100 numbered slots read from one section of
// langnew_NN.ini, and the 20 device state texts copied from them.
#pragma once

#include <string>

inline constexpr int TEXT_SLOTS = 1100;
inline constexpr int TEXT_SIZE = 201; // a slot holds at most 200 bytes and a NUL
inline constexpr int STATUS_TEXTS = 20;
inline constexpr int STATUS_TEXT_SIZE = 200; // the last byte is always NUL
inline constexpr int VERSION_TEXT_SIZE = 21; // at most 20 bytes and a NUL
inline constexpr int LANGUAGE_LINE_LIMIT = 348;

// Section kinds of LoadTexts.
enum TEXT_KIND {
    TEXTS_WARDEN = 1, // agent and companion
    TEXTS_VANTOR = 2, // viewer
    TEXTS_CONFEX = 3, // editor and configurator
    TEXTS_GUIDRA = 5, // wizard
};

// Device state texts: entry i is text 80 + i of [Warden], or text 528 + i of [Vantor].
extern char StatusTexts[STATUS_TEXTS][STATUS_TEXT_SIZE];

// Allocates the slots (those not yet allocated) and presets each to "Text %03d" with its
// number. 0, or 1 when an allocation fails (the slots allocated before it stay).
int AllocTexts();
// Frees every allocated slot.
void FreeText();

// Loads the section of kind from the shipped "lang/langnew_%02d.ini" of language (found with
// FindDataFile). 0 ok, 1 the file cannot be opened, 2 the section is missing; on failure the
// slots keep what they held.
int LoadTexts(int kind, int language);
// The same from a given file.
int LoadTextsFile(const std::string& path, int kind);

// Slot n, or "" for a number outside 0-1099 or a slot not allocated.
const char* Text(int n);
// The version text of the last language file read ("" when it had none).
const char* LanguageVersion();
