// The built-in start application as the build made it (tools/start_image),
// with the reader's own parser and engine, from resources/ApplicationMenu.xml.
#pragma once

#include <string_view>

namespace tovrel {

struct StartApplicationImage {
  // The document as a store file holds it, without "!byte_code"; its tfURL
  // carries kStartUrlPlaceholder where the text has it.
  std::string_view store;
  // The engine's dump of the script, before it is wrapped with this
  // installation's key (script/byte_code.h).
  std::string_view dump;
  // The document line where the script text begins.
  int scriptFirstLine = 0;
};

StartApplicationImage BuiltInStartApplicationImage();

}  // namespace tovrel
