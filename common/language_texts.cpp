#include "common/language_texts.h"

#include "common/debug_print.h"
#include "common/folders.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <memory>
#include <new>
#include <string_view>

char StatusTexts[STATUS_TEXTS][STATUS_TEXT_SIZE];

namespace {

std::array<std::unique_ptr<char[]>, TEXT_SLOTS> Slots;
char VersionText[VERSION_TEXT_SIZE];

const char* SectionHeader(int kind) {
    switch (kind) {
    case TEXTS_WARDEN:
        return "[Warden]";
    case TEXTS_VANTOR:
        return "[Vantor]";
    case TEXTS_CONFEX:
        return "[Confex]";
    case TEXTS_GUIDRA:
        return "[Guidra]";
    default:
        return "";
    }
}

// The first slot copied into StatusTexts, or -1 for a program that keeps none.
int StatusTextBase(int kind) {
    if (kind == TEXTS_WARDEN) return 80;
    if (kind == TEXTS_VANTOR) return 528;
    return -1;
}

// At most limit bytes of text, cut back to a whole UTF-8 character, copied with a NUL.
void CopyCut(char* target, std::size_t limit, std::string_view text) {
    std::size_t length = text.size();
    if (length > limit) {
        length = limit;
        while (length > 0 && (static_cast<unsigned char>(text[length]) & 0xC0) == 0x80) --length;
    }
    if (length) std::memcpy(target, text.data(), length);
    target[length] = '\0';
}

void Preset(int n) {
    if (Slots[n]) std::snprintf(Slots[n].get(), TEXT_SIZE, "Text %03d", n);
}

// One line without its "\n" or "\r\n", cut to LANGUAGE_LINE_LIMIT characters (the rest of a
// longer line is dropped). False at end of file.
bool ReadLine(std::FILE* file, std::string& line) {
    line.clear();
    int c;
    while ((c = std::fgetc(file)) != EOF && c != '\n')
        if (line.size() <= LANGUAGE_LINE_LIMIT) line += static_cast<char>(c);
    if (c == EOF && line.empty()) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > LANGUAGE_LINE_LIMIT) line.resize(LANGUAGE_LINE_LIMIT);
    return true;
}

void ReadVersion(std::string_view line) {
    constexpr std::string_view key = "Version:";
    if (!line.starts_with(key) || line.size() <= 9) return;
    line.remove_prefix(key.size());
    if (line.front() == ' ') line.remove_prefix(1);
    CopyCut(VersionText, VERSION_TEXT_SIZE - 1, line);
}

// Skips to the section header, taking the version line on the way. False when it is missing.
bool FindSection(std::FILE* file, std::string_view header) {
    std::string line;
    while (ReadLine(file, line)) {
        if (!header.empty() && line == header) return true;
        ReadVersion(line);
    }
    return false;
}

// The text of slot n's line: from two characters after "=" to the last quote after that (or
// the end of the line). False when the line does not start with slot n's key and "=".
bool SlotText(std::string_view line, int n, std::string_view& text) {
    char key[16];
    int keyLength = std::snprintf(key, sizeof key, "String%03d=", n);
    if (!line.starts_with(std::string_view(key, static_cast<std::size_t>(keyLength)))) return false;
    std::size_t start = static_cast<std::size_t>(keyLength) + 1;
    if (start >= line.size()) {
        text = {};
        return true;
    }
    std::size_t end = line.rfind('"');
    if (end == std::string_view::npos || end < start) end = line.size();
    text = line.substr(start, end - start);
    return true;
}

// Fills slots from 0 until a line that is not the next slot's, or the end of the file; the
// slots after it are preset again.
void ReadSection(std::FILE* file) {
    std::string line;
    int n = 0;
    std::string_view text;
    while (n < TEXT_SLOTS && ReadLine(file, line) && SlotText(line, n, text)) {
        if (Slots[n]) CopyCut(Slots[n].get(), TEXT_SIZE - 1, text);
        ++n;
    }
    for (; n < TEXT_SLOTS; ++n) Preset(n);
}

void CopyStatusTexts(int kind) {
    int base = StatusTextBase(kind);
    if (base < 0) return;
    for (int i = 0; i < STATUS_TEXTS; ++i)
        CopyCut(StatusTexts[i], STATUS_TEXT_SIZE - 1, Text(base + i));
}

} // namespace

int AllocTexts() {
    for (int n = 0; n < TEXT_SLOTS; ++n) {
        if (!Slots[n]) Slots[n].reset(new (std::nothrow) char[TEXT_SIZE]);
        if (!Slots[n]) return 1;
        Preset(n);
    }
    return 0;
}

void FreeText() {
    for (auto& slot : Slots) slot.reset();
}

int LoadTexts(int kind, int language) {
    char name[32];
    std::snprintf(name, sizeof name, "lang/langnew_%02d.ini", language);
    return LoadTextsFile(FindDataFile(name), kind);
}

int LoadTextsFile(const std::string& path, int kind) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (!file) {
        DebugPrintf("\n\rCannot open file %s ", path.c_str());
        return 1;
    }
    VersionText[0] = '\0';
    const char* header = SectionHeader(kind);
    if (!FindSection(file, header)) {
        std::fclose(file);
        DebugPrintf("\n\rCannot found section %s ", header);
        return 2;
    }
    ReadSection(file);
    std::fclose(file);
    CopyStatusTexts(kind);
    return 0;
}

const char* Text(int n) {
    if (n < 0 || n >= TEXT_SLOTS || !Slots[n]) return "";
    return Slots[n].get();
}

const char* LanguageVersion() {
    return VersionText;
}
