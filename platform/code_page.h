// The device's code page: how the reader's 8-bit texts become characters
// where they meet Unicode (the toolkit's controls, the keyboard and the
// clipboard, actions files, pictures' decoded codes, the log). Inside the
// reader texts stay bytes: a typed euro sign is byte 0x80 under the Western
// page, as on the device, and what goes on the wire or into store files is
// unchanged. The pages are the device's ANSI code pages; every byte has a
// character (the few a page leaves undefined stand for the control
// character of the same number), so bytes survive a round trip, and a
// character the page lacks becomes "?".
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tovrel::platform {

enum class CodePage {
  kCentralEuropean = 1250,
  kCyrillic = 1251,
  kWestern = 1252,
};

constexpr CodePage kDefaultCodePage = CodePage::kWestern;
constexpr char kUnmappableByte = '?';

// The page of that number; none for a number of no page the reader has.
std::optional<CodePage> CodePageNumbered(int number);

// The page every conversion below uses unless given one; kDefaultCodePage
// until set (TOVREL_CODE_PAGE, read with the other settings).
CodePage DeviceCodePage();
void SetDeviceCodePage(CodePage page);

// The character of one byte.
char32_t ByteToCharacter(unsigned char byte, CodePage page = DeviceCodePage());
// The byte of one character; kUnmappableByte when the page lacks it.
char CharacterToByte(char32_t character, CodePage page = DeviceCodePage());

// 8-bit text as UTF-8.
std::string EightBitToUtf8(std::string_view text, CodePage page = DeviceCodePage());
// UTF-8 as 8-bit text. A byte that does not begin a well-formed sequence
// stands for itself, so bytes meant as they are pass unchanged.
std::string Utf8ToEightBit(std::string_view utf8, CodePage page = DeviceCodePage());
// True when text is well-formed UTF-8.
bool IsUtf8(std::string_view text);

}  // namespace tovrel::platform
