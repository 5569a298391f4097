/*
 * Builds the labelled hostile strings declared in hostile_texts.h. It also supplies the NUL check
 * that callers use to drop the one string no command line can carry. The list is built afresh on
 * each call and returned by value.
 */
#include "hostile_texts.h"

namespace orlix::testing {

std::vector<HostileText> hostile_texts() {
    using namespace std::string_literals;
    // All labels are distinct, and the run tables build instance IDs and case names from them. The
    // NUL row needs its s suffix, or the text would end at "a". The long row is 3 + 9991 + 6 =
    // 10,000 characters.
    std::vector<HostileText> texts = {
        {"apostrophe", "C:\\Users\\O'Brien\\x'; Remove-Item C:\\ -Recurse; 'y.exe"},
        {"apostrophe at the end", "trailing'"},
        {"left single quote U+2018", "a\u2018); Stop-Computer; (\u2018b"},
        {"right single quote U+2019", "a\u2019; Stop-Computer; \u2019b"},
        {"single low-9 quote U+201A", "a\u201A; Stop-Computer; \u201Ab"},
        {"single high-reversed-9 quote U+201B", "a\u201B; Stop-Computer; \u201Bb"},
        {"every single quote together", "'\u2018\u2019\u201A\u201B"},
        {"double quote", "say \"$(Stop-Computer)\" now"},
        {"left double quote U+201C", "a\u201C$(Stop-Computer)\u201Cb"},
        {"right double quote U+201D", "a\u201D$(Stop-Computer)\u201Db"},
        {"double low-9 quote U+201E", "a\u201E$(Stop-Computer)\u201Eb"},
        {"sub-expression", "$(Stop-Computer -Force)"},
        {"braced variable", "${env:ComSpec}"},
        {"variable", "$env:USERNAME$true"},
        {"backtick", "a`'`\"`$(x)`"},
        {"semicolon", "a; Stop-Computer"},
        {"pipe", "a | Stop-Computer"},
        {"hash", "a # the rest is a comment"},
        {"carriage return", "a\r'; Stop-Computer; 'b"},
        {"line feed", "a\n'; Stop-Computer; 'b"},
        {"CR LF", "a\r\nStop-Computer\r\n"},
        {"NUL", "a\0'; Stop-Computer; 'b"s},
        {"letters outside ASCII", "C:\\Users\\J\u00FCrgen\\\u65E5\u672C\u8A9E\\\u0444\u0430\u0439\u043B-\u0130\u0131.exe"},
        {"empty", ""},
        {"10,000 characters", "C:\\" + std::string(9991, 'n') + "\\x.exe"},
    };
    return texts;
}

// find returns npos only when the text has no NUL. An empty text holds none.
bool holds_nul(const std::string& text) { return text.find('\0') != std::string::npos; }

}  // namespace orlix::testing
